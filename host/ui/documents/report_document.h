// A report opened by the host: run mode lays it out into pages and shows one
// page at a time in a preview window (PageUp/PageDown, Home/End move through
// the pages); design mode shows its bands and objects, edited by a design
// session (design_session.h). The window is a form the document builds; the
// document lives as long as that form.
#pragma once

#include <memory>
#include <string>

#include "host/core/result.h"
#include "host/report/report.h"
#include "host/report/report_data.h"
#include "host/report/report_layout.h"
#include "host/ui/documents/document.h"
#include "host/ui/form.h"

namespace host::ui {

class Runtime;

class ReportDocument : public Document {
public:
    // How the preview fits the page into its window.
    enum class Zoom { FitPage, FitWidth, Actual };

    // Reads the report file `name` (".rsl" added when it has none) and, in run
    // mode, binds it to its tables and lays it out (with progress, which the
    // user may cancel: the failure is then "cancelled"). Gives the window's
    // form, not yet open, owning the document: the preview in run mode, the
    // design session in design mode.
    static Result<std::unique_ptr<Form>> open(Runtime& rt, const std::string& name, FormMode mode);
    // The preview of a report as given (a design's unsaved state, tried with
    // F8): bound to its tables and laid out, not yet open.
    static Result<std::unique_ptr<Form>> preview(Runtime& rt, report::Report r, const std::string& name,
                                                 const std::filesystem::path& file);

    const report::Report& report() const { return *report_; }
    FormMode mode() const { return mode_; }
    const std::string& hostName() const { return hostName_; }

    // ---- run mode
    long pageCount() const { return layout_ ? layout_->pageCount() : 0; }
    long currentPage() const { return current_; }
    // Shows page n (kept within the pages); the window repaints.
    void showPage(long n);
    // The current page, its values formatted (made once per page shown).
    const report::Page& page();
    // Any page, made afresh (for export and printing).
    report::Page makePage(long n) const;
    const report::RunInfo& run() const { return run_; }
    const std::vector<std::string>& notices() const;
    // "3 of 12"
    std::string counter() const;

    Zoom zoom = Zoom::FitPage;

    bool keyPress(const KeyPress& k) override;

private:
    ReportDocument() = default;

    Runtime* rt_ = nullptr;
    Form* form_ = nullptr;
    FormMode mode_ = FormMode::Run;
    std::string hostName_;
    std::unique_ptr<report::Report> report_;
    std::unique_ptr<report::ReportData> data_;
    std::unique_ptr<report::ReportLayout> layout_;
    report::RunInfo run_;
    long current_ = 1;
    std::optional<report::Page> page_;
};

// The report document a window shows; null for other windows.
ReportDocument* reportOf(const Form& f);

}  // namespace host::ui

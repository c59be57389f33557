// A report opened by the host: read, bound to its tables and laid out into
// pages in run mode, shown one page at a time in its preview's window.
#include "host/ui/documents/report_document.h"

#include "host/data/host_names.h"
#include "host/report/report_file.h"
#include "host/ui/documents/design_session.h"
#include "host/ui/form_file.h"
#include "host/ui/documents/report_design.h"
#include "host/ui/runtime.h"

namespace host::ui {

namespace {

// The preview's window: a page of the paper's size with one object, the
// Preview, that the desktop paints the current page into.
std::unique_ptr<Form> previewForm(const report::Report& r, const std::string& hostName) {
    // Title and host name are separate: the window is titled from the report, while hostName keeps
    // the name it was opened by.
    auto form = FormLoader::empty("Report", r.title);
    form->hostName = hostName;
    UIObject* page = form->page();
    page->rect = {0, 0, r.paper.pageWidth(), r.paper.pageHeight()};
    page->fill = Color{255, 255, 255};
    auto preview = std::make_unique<UIObject>(ObjectKind::Box, "Preview");
    preview->rect = page->rect;
    preview->tabStop = false;
    // The preview object is moved away here, so its rectangle and tab stop have to be set before
    // this call.
    FormLoader::adopt(*form, *page, std::move(preview));
    return form;
}

}  // namespace

// A report in design mode carries a DesignSession instead, so the cast gives null for it too, as
// it does for a form without a document.
ReportDocument* reportOf(const Form& f) { return dynamic_cast<ReportDocument*>(f.document.get()); }

// Both modes share resolving and reading the file; a failure in either returns before a form
// exists. Run mode then hands the report to preview(), design mode builds the bands and wraps the
// file's text in a session.
Result<std::unique_ptr<Form>> ReportDocument::open(Runtime& rt, const std::string& name, FormMode mode) {
    auto file = rt.resolve(name, data::kReportExt);
    if (!file) return fail("the report " + name + " cannot be reached (unknown alias or empty name)");
    auto loaded = report::loadReport(*file);
    if (!loaded) return loaded.failure();

    if (mode == FormMode::Run) return preview(rt, std::move(*loaded), name, *file);
    // r refers into loaded, which stays whole on this path because only the run branch moves from
    // it; the bands are still read from r further down.
    const report::Report& r = *loaded;
    std::unique_ptr<Form> form;
    {
        form = buildReportDesign(r, name);
        // The design edits the file's own text; each change builds the bands anew.
        auto validate = [](const std::string& text) -> Result<> {
            // Only whether the text parses counts here; the parsed report itself is dropped.
            auto parsed = report::parseReport(text);
            if (!parsed) return parsed.failure();
            return {};
        };
        auto model = design::FormDesign::open(*file, validate);
        if (!model) return model.failure();
        // The design's session is the window's document: no preview is laid out.
        form->file = *file;
        form->mode = mode;
        // The callback captures name by value because the session keeps it beyond this call. It
        // parses before touching the form, so a text that does not parse leaves the objects shown
        // as they were.
        auto session = std::make_unique<DesignSession>(
            *form, std::move(model).value(), [name](Form& f, const std::string& text) -> Result<> {
                auto parsed = report::parseReport(text);
                if (!parsed) return parsed.failure();
                auto fresh = buildReportDesign(*parsed, name);
                FormLoader::adoptTree(f, std::move(fresh));
                // The places for new objects come from the same parse as the rebuilt tree, so the
                // two stay in step after each change.
                if (DesignSession* d = designOf(f)) d->bands = bandPlaces(*parsed);
                return {};
            });
        session->report = true;
        session->bands = bandPlaces(r);
        form->document = std::move(session);
        return form;
    }
}

Result<std::unique_ptr<Form>> ReportDocument::preview(Runtime& rt, report::Report rep, const std::string& name,
                                                      const std::filesystem::path& file) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ReportDocument> doc(new ReportDocument);
    doc->rt_ = &rt;
    doc->mode_ = FormMode::Run;
    doc->hostName_ = name;
    // The report lives on the heap, so r stays valid when doc is moved into the form below.
    doc->report_ = std::make_unique<report::Report>(std::move(rep));
    const report::Report& r = *doc->report_;
    std::unique_ptr<Form> form;
    // Date and time are taken once, so pages made later for the screen, export or printing all
    // carry the same run information.
    doc->run_ = {rt.clock().Today(), rt.clock().Time()};
    // Reading counts for the first half of the work, paging for the second.
    Desktop& desk = rt.desktop();
    const std::string what = "Laying out " + r.title;
    // Joins two passes into one progress bar. With a total of 50, 10 done is 10 of 100 in the
    // first pass and 60 of 100 in the second; a total of 0 counts as 1.
    auto half = [&desk, &what](int part) {
        return [&desk, &what, part](long done, long total) {
            long whole = std::max<long>(total, 1);
            return desk.progress(what, part * whole + done, 2 * whole);
        };
    };
    auto resolve = [&rt](const std::string& table) { return rt.resolve(table, data::kTableExt); };
    auto data = report::ReportData::open(r, resolve, half(0));
    if (!data) {
        desk.progressDone();
        return data.failure();
    }
    doc->data_ = std::make_unique<report::ReportData>(std::move(*data));
    auto layout = report::ReportLayout::make(r, *doc->data_, half(1));
    // Closed before the result is checked, so that success and failure both end the progress
    // display.
    desk.progressDone();
    if (!layout) return layout.failure();
    doc->layout_ = std::make_unique<report::ReportLayout>(std::move(*layout));
    // Notices do not stop the preview; each is reported under the report's name.
    for (auto& n : doc->layout_->notices()) rt.reportFailure("report " + name + ": " + n);
    form = previewForm(r, name);
    form->file = file;
    form->mode = FormMode::Run;
    // A plain pointer back, since the form owns the document. It must be set before doc is moved
    // on the next line.
    doc->form_ = form.get();
    form->document = std::move(doc);
    return form;
}

// Without a layout the shared empty list is returned, so the reference is valid either way.
const std::vector<std::string>& ReportDocument::notices() const {
    static const std::vector<std::string> none;
    return layout_ ? layout_->notices() : none;
}

std::string ReportDocument::counter() const {
    return std::to_string(current_) + " of " + std::to_string(pageCount());
}

void ReportDocument::showPage(long n) {
    // With 12 pages, 15 becomes 12 and 0 becomes 1; with no pages the result is 1. Callers may
    // therefore pass current_ + 1 or pageCount() unchecked.
    n = std::clamp<long>(n, 1, std::max<long>(1, pageCount()));
    if (n == current_) return;
    current_ = n;
    // The kept page must go before the repaint, or page() would hand out the old one. References
    // from page() end here as well.
    page_.reset();
    if (rt_ && form_) rt_->desktop().repaint(*form_);
}

const report::Page& ReportDocument::page() {
    if (!page_) page_ = makePage(current_);
    return *page_;
}

report::Page ReportDocument::makePage(long n) const {
    if (!layout_) return report::Page{};
    return layout_->page(n, rt_->formats(), run_);
}

// A paging key counts as handled even at the first or last page, where showPage changes nothing.
bool ReportDocument::keyPress(const KeyPress& k) {
    if (mode_ != FormMode::Run || k.alt) return false;
    switch (k.vk) {
        case VK_NEXT: showPage(current_ + 1); return true;
        case VK_PRIOR: showPage(current_ - 1); return true;
        case VK_HOME: showPage(1); return true;
        case VK_END: showPage(pageCount()); return true;
        default: return false;
    }
}

}  // namespace host::ui

// The host's table view: a window with one table frame over every field of a
// table, a heading per column. Browse; F9 toggles edit mode; rows post as in
// any form.
#pragma once

#include <memory>
#include <string>

#include "host/data/structure.h"
#include "host/ui/documents/document.h"
#include "host/ui/form.h"

namespace host::ui {

inline constexpr int kTableViewRows = 12;

// The view's document: the table frame on its page holds the rows, so the
// view keeps nothing of its own beyond what marks it as a table view.
class TableView : public Document {};

// The window is titled `title`, or with the host name when none is given.
std::unique_ptr<Form> buildTableView(const std::string& hostName, const data::Structure& structure,
                                     const std::string& title = "");

bool isTableView(Form& form);

// Lays a table view out for a window whose page area is this large (twips):
// wider, the columns share the extra width by their own widths; higher, more
// rows show. Never smaller than the view as built: a smaller window scrolls.
void fitTableView(Form& view, int widthTwips, int heightTwips);

}  // namespace host::ui

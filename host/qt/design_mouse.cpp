// The mouse in a design window: click and Shift+click select, a drag moves
// the selection (or resizes it from its corner mark) on the grid, a drag over
// the empty page selects what it encloses, a drag of a report band's lower
// edge changes its height, the right button opens the design session's menu,
// and a double-click on a row of the properties panel changes that property
// with an editor of its type. Every change goes through the design session.
#include <QColorDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/qt/design_overlay.h"
#include "host/qt/form_window.h"
#include "host/qt/message_boxes.h"
#include "host/qt/qt_desktop.h"
#include "host/ui/documents/design_session.h"

namespace host::qt {

using ui::ObjectKind;
using ui::UIObject;

namespace {

// A press decides what the coming drag will mean and stores it in designDrag_, each move works out
// from it the rectangles the session shows as its preview, and the release clears both and turns
// the drag into a call on the session. Points are converted to page twips first, except over the
// panel, whose rows are looked up in pixels relative to origin_. Calls that select or change
// something run inside desktop_.deliver, while the preview is written directly. Property edits and
// the menu take a separate path: they ask the user first, then deliver the change and report a
// refusal.
QString qs(const std::string& s) { return QString::fromStdString(s); }

int snap(int v, int step) { return ui::snapToGrid(v, step); }

// "[255, 0, 0]" as a colour; none for other text.
std::optional<QColor> colorOf(const std::string& text) {
    int r = 0, g = 0, b = 0;
    if (std::sscanf(text.c_str(), " [ %d , %d , %d ]", &r, &g, &b) != 3) return std::nullopt;
    return QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

}  // namespace

// Returns false only when the form has no design session; with one, every press counts as handled,
// even a middle button or a form without a page. With twice set the press still selects but starts
// no drag.
bool FormWindow::designPress(QMouseEvent* e, bool twice) {
    ui::Form* f = form_;
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session) return false;
    ui::DesignSession& d = *session;
    const QPoint at = pageTwips(e->position().toPoint());
    UIObject* page = f->page();
    if (!page) return true;
    // The panel begins exactly at the page's right edge, so an x equal to the page's width already
    // belongs to it.
    if (at.x() >= page->rect.w) {  // the properties panel and the field list
        if (e->button() != Qt::LeftButton) return true;
        // Rows are found in pixels of the painted page, hence the subtraction of origin_; the
        // window is passed as the device whose font metrics give the row height.
        if (auto field = fieldAt(*f, scale_, e->position().toPoint() - origin_, this)) {
            // A field is picked (Enter adds it) and may be dragged onto the design.
            desktop_.deliver(*f, [&d, field] { d.pickedField = field; });
            DesignDrag drag;
            drag.mode = DesignDrag::Mode::Field;
            drag.start = drag.now = at;
            // Kept as a copy, since the release needs the table label and field name after the
            // lookup's result is gone.
            drag.field = *field;
            if (!twice) designDrag_ = drag;
            update();
            return true;
        }
        if (twice)
            if (auto prop = propertyAt(*f, scale_, e->position().toPoint() - origin_, this)) editProperty(*prop);
        return true;
    }
    Hit h = hitTest(*f, at);
    UIObject* o = h.object;
    // An object the session does not design counts as empty page from here on, so a press on it
    // can reach a band edge or start a selection band.
    const bool onObject = o && d.designs(*o);
    if (e->button() == Qt::RightButton) {
        // A right press on an unselected object selects it alone first, so the menu acts on what
        // was pointed at. On an object already selected, the whole selection stays; in tab order
        // mode the press never changes it.
        if (onObject && !d.tabOrderMode && std::find(d.model().selection().begin(), d.model().selection().end(), o->name()) ==
                            d.model().selection().end())
            desktop_.deliver(*f, [&d, o] { d.click(*o, false); });
        designMenu(e->globalPosition().toPoint(), at);
        return true;
    }
    if (e->button() != Qt::LeftButton) return true;
    DesignDrag drag;
    drag.start = drag.now = at;
    // An object lying over a band's edge wins over the edge.
    if (!onObject && !d.bandEdgeAt(at.x(), at.y()).empty()) {
        drag.mode = DesignDrag::Mode::Edge;
        drag.band = d.bandEdgeAt(at.x(), at.y());
    } else if (!onObject) {
        drag.mode = DesignDrag::Mode::Band;
        // The old selection goes at the press, with Shift or without; the release then selects
        // anew.
        desktop_.deliver(*f, [&d] { d.selectNone(); });
    } else {
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const auto& sel = d.model().selection();
        const bool selected = std::find(sel.begin(), sel.end(), o->name()) != sel.end();
        // A plain press on an object already selected leaves the selection alone; otherwise a
        // group could not be dragged by one of its members.
        if (shift || !selected) desktop_.deliver(*f, [&d, o, shift] { d.click(*o, shift); });
        // The corner mark at the bottom right resizes; anywhere else moves.
        host::Rect r = o->pageRect();
        const int grip = ui::resizeGripTwips();
        // Both distances must be within the grip. With a grip of 60 and a corner at 3000, 1500, a
        // press at 2950, 1450 resizes but one at 2950, 1300 moves. An object no larger than the
        // grip in both directions can only be resized.
        drag.mode = std::abs(at.x() - (r.x + r.w)) <= grip && std::abs(at.y() - (r.y + r.h)) <= grip
                        ? DesignDrag::Mode::Resize
                        : DesignDrag::Mode::Move;
    }
    if (twice) return true;
    designDrag_ = drag;
    return true;
}

void FormWindow::designMove(QMouseEvent* e) {
    ui::Form* f = form_;
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session || !designDrag_) return;
    ui::DesignSession& d = *session;
    // Distances are measured from the press point, not from the last move, so snapping errors do
    // not add up along the drag.
    designDrag_->now = pageTwips(e->position().toPoint());
    // Alt lowers the step to a single twip for fine placing.
    const int step = (e->modifiers() & Qt::AltModifier) ? 1 : d.gridStep;
    // The distance is snapped, not the position: with a step of 120, an object at 130 dragged by
    // 240 lands on 370 and keeps its offset from the grid.
    const int dx = snap(designDrag_->now.x() - designDrag_->start.x(), step);
    const int dy = snap(designDrag_->now.y() - designDrag_->start.y(), step);
    // Rebuilt from nothing on each move, or the earlier rectangles would stay on screen.
    d.preview.clear();
    if (designDrag_->mode == DesignDrag::Mode::Field) {
        d.preview.push_back({designDrag_->now.x(), designDrag_->now.y(), 2800, 300});
    } else if (designDrag_->mode == DesignDrag::Mode::Edge) {
        // Only the height follows the pointer, and it stops at zero: a band 600 high dragged up by
        // 700 previews as 0.
        if (auto area = d.placeArea(designDrag_->band))
            d.preview.push_back({area->x, area->y, area->w, std::max(0, area->h + dy)});
    } else if (designDrag_->mode == DesignDrag::Mode::Band) {
        // Normalizing lets the band be drawn in any direction. QRect counts both end points, so a
        // drag from 100 to 400 is 301 wide.
        QRect band = QRect(designDrag_->start, designDrag_->now).normalized();
        d.preview.push_back({band.x(), band.y(), band.width(), band.height()});
    } else {
        for (const std::string& n : d.model().selection())
            if (UIObject* o = f->object(n)) {
                host::Rect r = o->pageRect();
                // A move shifts the corner and keeps the size; a resize keeps the top left corner
                // and stops at zero width or height.
                if (designDrag_->mode == DesignDrag::Mode::Move) r.x += dx, r.y += dy;
                else r.w = std::max(0, r.w + dx), r.h = std::max(0, r.h + dy);
                d.preview.push_back(r);
            }
    }
    // The release applies these stored distances instead of computing its own, so the result
    // matches the last preview, including the effect of Alt.
    designDrag_->dx = dx;
    designDrag_->dy = dy;
    update();
}

void FormWindow::designRelease(QMouseEvent*) {
    ui::Form* f = form_;
    if (!designDrag_) return;
    DesignDrag drag = *designDrag_;
    // Cleared before anything else can return or open a message, so a later move finds no drag to
    // continue.
    designDrag_.reset();
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session) return;
    ui::DesignSession& d = *session;
    d.preview.clear();
    // A copy, so the list of names stays fixed while the change below works on the model.
    const auto names = d.model().selection();
    UIObject* page = f->page();
    if (drag.mode == DesignDrag::Mode::Field) {
        // Dropped on the design: a bound field with its label, into the band or box under the pointer.
        if (page && drag.now.x() < page->rect.w && drag.now.x() >= 0 && drag.now.y() >= 0) {
            const ui::DesignSpot spot = d.spotAt(drag.now.x(), drag.now.y());
            Result<> done;
            desktop_.deliver(*f, [&] { done = d.addField(drag.field.first, drag.field.second, spot); });
            if (!done) showInfo(this, "Design", "The field was not added:\n" + done.reason());
        }
    } else if (drag.mode == DesignDrag::Mode::Edge) {
        // An edge put back where it started makes no change at all.
        if (drag.dy) desktop_.deliver(*f, [&d, drag] { d.dragBandEdge(drag.band, drag.dy).discard(); });
    } else if (drag.mode == DesignDrag::Mode::Band) {
        QRect band = QRect(drag.start, drag.now).normalized();
        desktop_.deliver(*f, [&d, band] { d.selectWithin(band.x(), band.y(), band.width(), band.height()); });
    } else if (drag.dx || drag.dy) {
        const bool resize = drag.mode == DesignDrag::Mode::Resize;
        // The selected objects are shifted in one apply, and resize decides whether the distances
        // go to their sizes or their positions.
        desktop_.deliver(*f, [&d, names, drag, resize] {
            d.apply([&](design::FormDesign& m) { return m.shift(names, drag.dx, drag.dy, resize); }).discard();
        });
    }
    update();
}

void FormWindow::editProperty(const std::string& property) {
    ui::Form* f = form_;
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session) return;
    ui::DesignSession& d = *session;
    // With nothing selected the panel shows the document's own properties.
    const bool ofDocument = !d.selected();
    // The document has no object name, so this marker serves in the dialog's label; setFile below
    // does not use it.
    const std::string object = ofDocument ? std::string(d.report ? "#report" : "#form") : d.selected()->name();
    // A property that is not among the rows keeps this default and is edited as plain text.
    ui::PropertyRow row{property, "", ui::PropertyType::Text, false, {}};
    if (ofDocument) {
        // Strings are shown without quotes; other values appear as their JSON text, such as 12 or
        // [1,2].
        if (const auto* v = d.model().at(property)) row.value = v->is_string() ? v->get<std::string>() : v->dump();
    } else {
        for (auto& r : d.propertyRows(object))
            if (r.key == property) row = r;
    }
    const QString label = qs(object + ": " + property);
    bool ok = false;
    QString text;
    auto choose = [&](QStringList choices) {
        // A current value outside the list is put in front, so that confirming without a change
        // keeps it: "justify" would come before left, center and right, preselected at index 0.
        // Only fields and tables also accept typed text.
        if (!choices.contains(qs(row.value))) choices.prepend(qs(row.value));
        text = QInputDialog::getItem(this, "Property", label, choices, static_cast<int>(choices.indexOf(qs(row.value))),
                                     row.type == ui::PropertyType::Field || row.type == ui::PropertyType::Table, &ok);
    };
    switch (row.type) {
        case ui::PropertyType::Kind:
            showInfo(this, "Property", "An object's kind is not changed; add an object of the other kind instead.");
            return;
        case ui::PropertyType::Color: {
            // Text that is no colour starts the dialog at white. Cancelling gives an invalid
            // colour and ends the edit.
            QColor c = QColorDialog::getColor(colorOf(row.value).value_or(QColor(255, 255, 255)), this, label);
            if (!c.isValid()) return;
            ok = true;
            // The same bracketed form that colorOf reads back.
            text = QString("[%1, %2, %3]").arg(c.red()).arg(c.green()).arg(c.blue());
            break;
        }
        case ui::PropertyType::Logical: choose({"true", "false"}); break;
        case ui::PropertyType::Alignment: choose({"left", "center", "right"}); break;
        case ui::PropertyType::Choice: {
            QStringList c;
            for (auto& v : row.choices) c << qs(v);
            choose(c);
            break;
        }
        case ui::PropertyType::Table:
        case ui::PropertyType::Field: {
            // The data model's tables, and the fields of the object's own table.
            std::string table;
            for (auto& r : d.propertyRows(object))
                if (r.key == "table") table = r.value;
            QStringList c;
            for (const ui::FieldTable& t : d.fieldList()) {
                if (row.type == ui::PropertyType::Table) c << qs(t.table);
                else if (t.table == table || (table.empty() && &t == &d.fieldList().front()) ||
                         QString::compare(qs(t.label), qs(table), Qt::CaseInsensitive) == 0)
                    for (auto& [name, type] : t.fields) c << qs(name);
            }
            // More than one table can match, by name or by label, and their field names may
            // overlap.
            c.removeDuplicates();
            choose(c);
            break;
        }
        default:
            text = QInputDialog::getText(this, "Property", label, QLineEdit::Normal, qs(row.value), &ok);
    }
    if (!ok) return;
    const std::string value = text.toStdString();
    // Starts as a failure with an empty reason, which is never shown; it stays that way if the
    // delivery does not run the change.
    Result<> done = fail("");
    desktop_.deliver(*f, [&] { done = d.apply([&](design::FormDesign& m) {
        if (ofDocument) return m.setFile(property, value);
        // This reason is a marker as well as a text: the check after the delivery compares against
        // the same words to stay silent, so the two must change together.
        if (property == "name" && !d.mayRenameOrDelete(object)) return Result<>(fail("kept as it is"));
        return m.set(object, property, value);
    }); });
    if (!done && !done.reason().empty() && done.reason() != "kept as it is")
        showInfo(this, "Property", "The property " + property + " was not changed:\n" + done.reason());
}

void FormWindow::designMenu(QPoint, QPoint atTwips) {
    ui::Form* f = form_;
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session) return;
    ui::DesignSession& d = *session;
    // The session's menu, opened where the button went down.
    const ui::DesignSpot spot = d.spotAt(atTwips.x(), atTwips.y());
    // Stays empty when no menu was run, and then nothing is reported.
    std::optional<ui::MenuOutcome> done;
    desktop_.deliver(*f, [&] { done = d.openMenu(spot); });
    // Save and the try report their own failures; the others are said here.
    const bool selfReported = done && (done->chosen.rfind("Save", 0) == 0 || done->chosen.rfind("Preview", 0) == 0 ||
                                       done->chosen.rfind("Try", 0) == 0);
    if (done && !done->done && !selfReported && !done->done.reason().empty())
        showInfo(this, "Design", (done->chosen.rfind("Add", 0) == 0 ? "Nothing was added" : "Not done") +
                                     std::string(":\n") + done->done.reason());
    update();
}

}  // namespace host::qt

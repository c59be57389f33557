// The mouse in a design window: click and Shift+click select, a drag moves
// the selection (or resizes it from its corner mark) on the grid, a drag over
// the empty page selects what it encloses, the right button offers the
// designer's commands, and a double-click on a row of the properties panel
// changes that property. Every change goes through the form's design session.
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "host/qt/design_overlay.h"
#include "host/qt/form_window.h"
#include "host/qt/message_boxes.h"
#include "host/qt/qt_desktop.h"
#include "host/ui/documents/design_session.h"

namespace host::qt {

using ui::ObjectKind;
using ui::UIObject;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

int snap(int v, int step) { return step > 1 ? static_cast<int>(std::lround(double(v) / step)) * step : v; }

const char* const kKinds[] = {"text", "box", "line", "field", "dropdown", "list", "button", "checkbox", "tableframe"};

std::string uniqueName(ui::Form& f, const std::string& kind) {
    std::string base = kind;
    base[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
    for (int n = 1;; ++n) {
        std::string name = base + std::to_string(n);
        if (!f.object(name)) return name;
    }
}

}  // namespace

bool FormWindow::designPress(QMouseEvent* e, bool twice) {
    ui::Form* f = form_;
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session) return false;
    ui::DesignSession& d = *session;
    const QPoint at = pageTwips(e->position().toPoint());
    UIObject* page = f->page();
    if (!page) return true;
    if (at.x() >= page->rect.w) {  // the properties panel
        if (twice && e->button() == Qt::LeftButton)
            if (auto prop = propertyAt(*f, scale_, e->position().toPoint() - origin_, this)) editProperty(*prop);
        return true;
    }
    Hit h = hitTest(*f, at);
    UIObject* o = h.object;
    const bool onObject = o && d.designs(*o);
    if (e->button() == Qt::RightButton) {
        if (onObject && std::find(d.model().selection().begin(), d.model().selection().end(), o->name()) ==
                            d.model().selection().end())
            desktop_.deliver(*f, [&d, o] { d.click(*o, false); });
        designMenu(e->globalPosition().toPoint(), at);
        return true;
    }
    if (e->button() != Qt::LeftButton) return true;
    DesignDrag drag;
    drag.start = drag.now = at;
    if (!onObject) {
        drag.mode = DesignDrag::Mode::Band;
        desktop_.deliver(*f, [&d] { d.selectNone(); });
    } else {
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const auto& sel = d.model().selection();
        const bool selected = std::find(sel.begin(), sel.end(), o->name()) != sel.end();
        if (shift || !selected) desktop_.deliver(*f, [&d, o, shift] { d.click(*o, shift); });
        // The corner mark at the bottom right resizes; anywhere else moves.
        host::Rect r = o->pageRect();
        const int grip = std::max(90, ui::kPixelTwips * 6);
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
    designDrag_->now = pageTwips(e->position().toPoint());
    const int step = (e->modifiers() & Qt::AltModifier) ? 1 : d.gridStep;
    const int dx = snap(designDrag_->now.x() - designDrag_->start.x(), step);
    const int dy = snap(designDrag_->now.y() - designDrag_->start.y(), step);
    d.preview.clear();
    if (designDrag_->mode == DesignDrag::Mode::Band) {
        QRect band = QRect(designDrag_->start, designDrag_->now).normalized();
        d.preview.push_back({band.x(), band.y(), band.width(), band.height()});
    } else {
        for (const std::string& n : d.model().selection())
            if (UIObject* o = f->object(n)) {
                host::Rect r = o->pageRect();
                if (designDrag_->mode == DesignDrag::Mode::Move) r.x += dx, r.y += dy;
                else r.w = std::max(0, r.w + dx), r.h = std::max(0, r.h + dy);
                d.preview.push_back(r);
            }
    }
    designDrag_->dx = dx;
    designDrag_->dy = dy;
    update();
}

void FormWindow::designRelease(QMouseEvent*) {
    ui::Form* f = form_;
    if (!designDrag_) return;
    DesignDrag drag = *designDrag_;
    designDrag_.reset();
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session) return;
    ui::DesignSession& d = *session;
    d.preview.clear();
    const auto names = d.model().selection();
    if (drag.mode == DesignDrag::Mode::Band) {
        QRect band = QRect(drag.start, drag.now).normalized();
        desktop_.deliver(*f, [&d, band] { d.selectWithin(band.x(), band.y(), band.width(), band.height()); });
    } else if (drag.dx || drag.dy) {
        const bool resize = drag.mode == DesignDrag::Mode::Resize;
        desktop_.deliver(*f, [&d, names, drag, resize] {
            d.apply([&](design::FormDesign& m) { return m.shift(names, drag.dx, drag.dy, resize); }).discard();
        });
    }
    update();
}

void FormWindow::editProperty(const std::string& property) {
    ui::Form* f = form_;
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session || !session->selected()) return;
    ui::DesignSession& d = *session;
    const std::string object = d.selected()->name();
    std::string current;
    for (auto& [k, v] : d.model().properties(object))
        if (k == property) current = v;
    bool ok = false;
    QString text;
    if (property == "field" || property == "table") {
        // The bound table and field are chosen from the data model.
        QStringList choices;
        for (const auto& dm : f->dataModel) {
            if (property == "table") choices << qs(dm.table);
            else
                for (const auto& [name, type] : dm.fields) choices << qs(name);
        }
        if (!choices.contains(qs(current))) choices.prepend(qs(current));
        text = QInputDialog::getItem(this, "Property", qs(object + ": " + property), choices,
                                     static_cast<int>(choices.indexOf(qs(current))), true, &ok);
    } else {
        text = QInputDialog::getText(this, "Property", qs(object + ": " + property), QLineEdit::Normal, qs(current),
                                     &ok);
    }
    if (!ok) return;
    const std::string value = text.toStdString();
    Result<> done = fail("");
    desktop_.deliver(*f, [&] { done = d.apply([&](design::FormDesign& m) {
        if (property == "name" && !d.mayRenameOrDelete(object)) return Result<>(fail("kept as it is"));
        return m.set(object, property, value);
    }); });
    if (!done && !done.reason().empty() && done.reason() != "kept as it is")
        showInfo(this, "Property", "The property " + property + " was not changed:\n" + done.reason());
}

void FormWindow::designMenu(QPoint globalPos, QPoint atTwips) {
    ui::Form* f = form_;
    ui::DesignSession* session = f ? ui::designOf(*f) : nullptr;
    if (!session) return;
    ui::DesignSession& d = *session;
    QMenu menu(this);
    QMenu* add = menu.addMenu("Add");
    for (const char* kind : kKinds) {
        add->addAction(kind, [this, f, &d, kind, atTwips] {
            // Into the innermost box or table frame under the pointer, else the page.
            Hit h = hitTest(*f, atTwips);
            UIObject* in = h.object;
            while (in && in->kind() != ObjectKind::Box && in->kind() != ObjectKind::TableFrame &&
                   in->kind() != ObjectKind::Page)
                in = in->parent();
            std::string parent = in && in->kind() != ObjectKind::Page ? in->name() : "Page";
            host::Rect origin = in && in->kind() != ObjectKind::Page ? in->pageRect() : host::Rect{};
            std::string name = uniqueName(*f, kind);
            int x = snap(atTwips.x() - origin.x, d.gridStep), y = snap(atTwips.y() - origin.y, d.gridStep);
            desktop_.deliver(*f, [&d, kind, name, parent, x, y] {
                d.apply([&](design::FormDesign& m) { return m.add(kind, name, parent, x, y, 1200, 300); }).discard();
            });
        });
    }
    const auto sel = d.model().selection();
    const bool many = sel.size() >= 2, one = !sel.empty();
    QMenu* align = menu.addMenu("Align");
    align->setEnabled(many);
    const std::pair<const char*, design::Edge> edges[] = {
        {"Left edges", design::Edge::Left},     {"Right edges", design::Edge::Right},
        {"Top edges", design::Edge::Top},       {"Bottom edges", design::Edge::Bottom},
        {"Centres across", design::Edge::CenterX}, {"Centres down", design::Edge::CenterY}};
    for (const auto& [label, edge] : edges) {
        design::Edge e = edge;
        align->addAction(label, [this, f, &d, sel, e] {
            desktop_.deliver(*f, [&d, sel, e] {
                d.apply([&](design::FormDesign& m) { return m.align(e, sel); }).discard();
            });
        });
    }
    auto command = [&](const char* label, bool enabled, std::function<Result<>(design::FormDesign&)> edit) {
        QAction* a = menu.addAction(label, [this, f, &d, edit] {
            desktop_.deliver(*f, [&d, edit] { d.apply(edit).discard(); });
        });
        a->setEnabled(enabled);
    };
    command("Same size", many, [sel](design::FormDesign& m) { return m.sameSize(sel); });
    command("Bring forward", one, [sel](design::FormDesign& m) { return m.bringForward(sel.front()); });
    command("Send back", one, [sel](design::FormDesign& m) { return m.sendBack(sel.front()); });
    menu.addSeparator();
    auto keyCommand = [&](const char* label, bool enabled, int vk, const char* ch, bool ctrl, bool shift) {
        QAction* a = menu.addAction(label, [this, f, vk, ch, ctrl, shift] {
            ui::KeyPress k;
            k.vk = vk;
            k.character = ch;
            k.ctrl = ctrl;
            k.shift = shift;
            desktop_.deliver(*f, [f, k] { f->keyPress(k); });
        });
        a->setEnabled(enabled);
    };
    keyCommand("Cut\tCtrl+X", one, 'X', "x", true, false);
    keyCommand("Copy\tCtrl+C", one, 'C', "c", true, false);
    keyCommand("Paste\tCtrl+V", true, 'V', "v", true, false);
    keyCommand("Delete\tDel", one, ui::VK_DELETE, "", false, false);
    menu.addSeparator();
    keyCommand("Undo\tCtrl+Z", d.model().canUndo(), 'Z', "z", true, false);
    keyCommand("Redo\tCtrl+Shift+Z", d.model().canRedo(), 'Z', "z", true, true);
    menu.addSeparator();
    menu.addAction("Grid step...", [this, &d] {
        bool ok = false;
        int step = QInputDialog::getInt(this, "Grid step", "Twips (1 = no grid):", d.gridStep, 1, 1440, 15, &ok);
        if (ok) d.gridStep = step;
    });
    menu.addAction("Form properties...", [this, f, &d] {
        bool ok = false;
        QString prop = QInputDialog::getItem(this, "Form properties", "Property:",
                                             {"title", "page.w", "page.h", "page.fill", "window.dialog",
                                              "window.titleBar", "window.sizingBorder"},
                                             0, true, &ok);
        if (!ok) return;
        QString value = QInputDialog::getText(this, "Form properties", prop + ":", QLineEdit::Normal, "", &ok);
        if (!ok) return;
        Result<> done = fail("");
        desktop_.deliver(*f, [&] {
            done = d.apply([&](design::FormDesign& m) { return m.setFile(prop.toStdString(), value.toStdString()); });
        });
        if (!done) showInfo(this, "Form properties", "Not changed:\n" + done.reason());
    });
    keyCommand("Save\tCtrl+S", true, 'S', "s", true, false);
    keyCommand("Try in run mode\tF8", f->codeUnit.empty(), ui::VK_F8, "", false, false);
    menu.exec(globalPos);
}

}  // namespace host::qt

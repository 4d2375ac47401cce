/*
 * Builds a QDialog from a dialog template and answers the DialogPeer calls against it. Build
 * measures the window font into baseX_ and baseY_. MakeControl then creates one widget per
 * template entry, Place scales its rectangle, and each widget with a real id goes into controls_.
 * Every later id-based call looks the widget up there through Control and ControlAs. Widget, timer
 * and menu signals are forwarded to dialog_ as DispatchCommand, DispatchListNotice, DispatchTimer
 * or DispatchSysCommand calls. The methods from ClickControl on drive the widgets with synthetic
 * events, as a user would.
 */
#include "ui/qt/qt_dialog_peer.h"

#include "ui/dialog.h"
#include "ui/qt/grid_delegate.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

namespace ui {
namespace {

// Item data role on column 0 of each list row that holds the caller's intptr_t param; ListInsert
// writes it, and ListParam and ListSort read it back.
constexpr int kParamRole = Qt::UserRole;

// Scales in 64 bits and rounds halves up for non-negative inputs: MulDiv(10, 7, 4) is (70 + 2) / 4
// = 18, where plain truncating int math would give 17.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((product + denominator / 2) / denominator);
}

// The style's standard computer icon stands in as the program icon, both for the window and for
// labels styled kProgramIcon.
QIcon ProgramIcon(const QWidget* window) {
    return window->style()->standardIcon(QStyle::SP_ComputerIcon);
}

// Delivers a left-button event synchronously; the held-buttons set is empty only for a release, as
// a real press, double click or release would report.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::MouseButtons{} : Qt::MouseButtons{Qt::LeftButton};
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

// Whether a user could act on the control: it is non-null, not hidden in its own right, and
// enabled. isHidden reads the control's own state, so a control set visible still counts while the
// window is not on screen.
bool Reachable(const QWidget* control) {
    return control && !control->isHidden() && control->isEnabled();
}

// The top-level item at row, or null for a null list or a row outside 0..count-1; the list methods
// use it as their bounds check.
QTreeWidgetItem* RowItem(const QTreeWidget* list, int row) {
    return list && row >= 0 && row < list->topLevelItemCount() ? list->topLevelItem(row) : nullptr;
}

} // namespace

// The window gets the kDraggable flag and two callbacks: the first sends kIdCancel to the dialog
// as a click, and the second routes Enter to OnEnter. Build runs only after window_ exists,
// because every control is parented to it.
QtDialogPeer::QtDialogPeer(Dialog& dialog, const DialogTemplate& layout, QWidget* owner)
    : dialog_(dialog),
      window_(std::make_unique<QtDialogWindow>(
          owner, (layout.style & kDraggable) != 0,
          [this] { dialog_.DispatchCommand(kIdCancel, Notify::Clicked); }, [this] { OnEnter(); })) {
    Build(layout);
}

// A reachable focused push button is clicked. Otherwise the first button in id order marked
// default decides, and it is clicked only if reachable, so a disabled or hidden default swallows
// Enter. kIdOk goes to the dialog only when no button is marked default.
void QtDialogPeer::OnEnter() {
    if (auto* focused = qobject_cast<QPushButton*>(window_->focusWidget());
        focused && Reachable(focused)) {
        focused->click();
        return;
    }
    for (const auto& [id, control] : controls_) {
        auto* button = qobject_cast<QPushButton*>(control);
        if (button && button->isDefault()) {
            if (Reachable(button)) {
                button->click();
            }
            return;
        }
    }
    dialog_.DispatchCommand(kIdOk, Notify::Clicked);
}

QtDialogPeer::~QtDialogPeer() {
    // Destroying the QTimers stops them, so DispatchTimer cannot run once teardown has started.
    timers_.clear();
    // The widgets go with the window; no notice reaches the dialog from here on.
    for (auto& [id, control] : controls_) {
        control->blockSignals(true);
    }
}

// Borrowed pointer; the peer keeps ownership through window_.
QDialog* QtDialogPeer::window() const {
    return window_.get();
}

// Dialog units from the dialog font, as Windows reckons them: the average width of the
// 52 letters, rounded, and the font's height.
void QtDialogPeer::Build(const DialogTemplate& layout) {
    const QFontMetrics metrics(window_->font());
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average width, and (x + 1) / 2 rounds it: a 338 px advance gives
    // 13, then (13 + 1) / 2 = 7 for an average of 6.5. The floor of 1 keeps every scaled size from
    // collapsing to zero.
    baseX_ = std::max(1, (letters / 26 + 1) / 2);
    baseY_ = std::max(1, metrics.height());
    // A null caption becomes an empty title.
    window_->setWindowTitle(ToQt(layout.caption ? layout.caption : u""));
    window_->setWindowIcon(ProgramIcon(window_.get()));
    // Template sizes count quarters of baseX_ across and eighths of baseY_ down: 200 x 100 with
    // baseX_ 7 and baseY_ 16 gives a fixed 350 x 200 px window.
    window_->setFixedSize(MulDiv(layout.cx, baseX_, 4), MulDiv(layout.cy, baseY_, 8));
    // The radio group in progress, passed by reference through MakeControl so that consecutive
    // radio buttons share one QButtonGroup.
    QButtonGroup* radios = nullptr;
    for (size_t i = 0; i < layout.count; ++i) {
        const ControlTemplate& control = layout.controls[i];
        QWidget* widget = MakeControl(control, radios);
        QRect place = Place(control);
        if (control.kind == ControlKind::ComboBox) {
            // A drop-down list's template height is its open list's; closed, it is as high
            // as the toolkit draws it.
            place.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(place);
        // The template's kHidden and kDisabled bits set the starting state; SetFlag changes it
        // later.
        widget->setVisible((control.style & kHidden) == 0);
        widget->setEnabled((control.style & kDisabled) == 0);
        // kIdStatic and 0 are not stored, so no id call can reach those widgets; id 0 stands for
        // the window itself in SetText and Text. emplace keeps the first widget when two entries
        // share an id.
        if (control.id != kIdStatic && control.id != 0) {
            widget->setObjectName(QString::number(control.id));
            controls_.emplace(control.id, widget);
        }
    }
    // The window menu: a right click on the window's background, or Alt+Space.
    menu_ = new QMenu(window_.get());
    // CustomContextMenu turns right clicks into customContextMenuRequested instead of a built-in
    // menu.
    window_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(window_.get(), &QWidget::customContextMenuRequested, menu_,
                     [this](const QPoint& at) {
                         // The menu stays unshown until AppendSystemMenuItem has added something.
                         if (!menu_->isEmpty()) {
                             menu_->popup(window_->mapToGlobal(at));
                         }
                     });
    // Alt+Space pops the menu at the window's top-left corner, since a key press gives no pointer
    // position.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window_.get());
    QObject::connect(shortcut, &QShortcut::activated, menu_, [this] {
        if (!menu_->isEmpty()) {
            menu_->popup(window_->mapToGlobal(QPoint(0, 0)));
        }
    });
}

// Same conversion as the window size: x and width scale by baseX_/4, y and height by baseY_/8.
QRect QtDialogPeer::Place(const ControlTemplate& control) const {
    return QRect(MulDiv(control.x, baseX_, 4), MulDiv(control.y, baseY_, 8),
                 MulDiv(control.cx, baseX_, 4), MulDiv(control.cy, baseY_, 8));
}

// Creates the widget for one template entry, parented to the window (which then owns it), and
// connects its user signals to dialog_ under the template id. radios is reset for every control
// that is not a radio button and replaced when a radio button carries kGroup.
QWidget* QtDialogPeer::MakeControl(const ControlTemplate& control, QButtonGroup*& radios) {
    QWidget* parent = window_.get();
    const int id = control.id;
    const QString caption = ToQt(control.caption ? control.caption : u"");
    if (control.kind != ControlKind::RadioButton) {
        radios = nullptr; // a run of radio buttons ends at the next other control
    }
    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(caption, parent);
        // Enter is the window's (OnEnter): the focused button, else the default one.
        button->setAutoDefault(false);
        button->setDefault((control.style & kDefaultButton) != 0);
        QObject::connect(button, &QPushButton::clicked, parent,
                         [this, id] { dialog_.DispatchCommand(id, Notify::Clicked); });
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(caption, parent);
        // clicked comes from a user toggle or click() but not from setChecked, so SetFlag changes
        // do not come back as notices.
        QObject::connect(box, &QCheckBox::clicked, parent,
                         [this, id] { dialog_.DispatchCommand(id, Notify::Clicked); });
        return box;
    }
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(caption, parent);
        // A new group starts at the first radio button of a run or at any that carries kGroup; two
        // adjacent kGroup radio buttons each get a group of their own.
        if (!radios || (control.style & kGroup)) {
            radios = new QButtonGroup(parent);
        }
        // Turns off Qt's parent-wide auto-exclusive rule, so that only the QButtonGroup decides
        // which radio buttons exclude each other.
        radio->setAutoExclusive(false);
        radios->addButton(radio);
        QObject::connect(radio, &QRadioButton::clicked, parent,
                         [this, id] { dialog_.DispatchCommand(id, Notify::Clicked); });
        return radio;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(caption, parent);
        edit->setReadOnly((control.style & kReadOnly) != 0);
        // kNumber accepts ASCII digits only, any number of them including none; the validator is
        // parented to the edit and is deleted with it.
        if (control.style & kNumber) {
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), edit));
        }
        // textChanged also fires on programmatic changes, so SetText and TypeText on an edit reach
        // the dialog as Changed notices too.
        QObject::connect(edit, &QLineEdit::textChanged, parent,
                         [this, id] { dialog_.DispatchCommand(id, Notify::Changed); });
        return edit;
    }
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        // activated fires for a user's choice, not for setCurrentIndex, so ComboSelect stays
        // silent; ChooseComboItem emits it explicitly.
        QObject::connect(combo, &QComboBox::activated, parent,
                         [this, id] { dialog_.DispatchCommand(id, Notify::Changed); });
        return combo;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(caption, parent);
    case ControlKind::Label: {
        auto* label = new QLabel(caption, parent);
        // kSunken draws a sunken panel frame around the label.
        if (control.style & kSunken) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        }
        if (control.style & kCentred) {
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
        }
        // The pixmap replaces the caption text, and its top-left alignment overrides kCentred when
        // both bits are set.
        if (control.style & kProgramIcon) {
            label->setPixmap(ProgramIcon(parent).pixmap(32, 32));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        return label;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        // The bar shows no percentage text, only the filled portion.
        bar->setTextVisible(false);
        return bar;
    }
    // ListView leaves the switch for the code below, and so does any kind value the switch does
    // not name.
    case ControlKind::ListView:
        break;
    }
    // A flat multi-column list: top-level items only, whole-row selection, no tree decoration and
    // no built-in sorting, since ListSort orders rows by the caller's comparison.
    auto* list = new QTreeWidget(parent);
    // Extended selection lets Ctrl toggle a row, which ClickRow's control flag relies on;
    // kSingleSelection allows one row at most.
    list->setSelectionMode((control.style & kSingleSelection)
                               ? QAbstractItemView::SingleSelection
                               : QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSortingEnabled(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    // Header clicks work only with kSortHeader, and ClickHeader checks the same setting.
    list->header()->setSectionsClickable((control.style & kSortHeader) != 0);
    list->setItemDelegate(new GridDelegate(list));
    // Starts with no columns; ListAddColumn appends them one at a time.
    list->setColumnCount(0);
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, parent, [this, id] {
        // Selection notices carry -1 for both row and column.
        dialog_.DispatchListNotice(id, ListNotice{ListEvent::SelectionChanged, -1, -1});
    });
    QObject::connect(list->header(), &QHeaderView::sectionClicked, parent, [this, id](int column) {
        dialog_.DispatchListNotice(id, ListNotice{ListEvent::HeaderClicked, -1, column});
    });
    QObject::connect(
        list, &QTreeWidget::itemDoubleClicked, parent,
        [this, id, list](QTreeWidgetItem* item, int) {
            // The row is the item's top-level index at the moment of the double click; the column
            // is always reported as -1.
            const int row = list->indexOfTopLevelItem(item);
            dialog_.DispatchListNotice(id, ListNotice{ListEvent::DoubleClicked, row, -1});
        });
    return list;
}

QWidget* QtDialogPeer::Control(int id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

// Null both for an unknown id and for a widget of another class, so each typed call below does
// nothing on a mismatch.
template <typename T> T* QtDialogPeer::ControlAs(int id) const {
    return qobject_cast<T*>(Control(id));
}

QTreeWidget* QtDialogPeer::ListOf(int id) const {
    return ControlAs<QTreeWidget>(id);
}

int QtDialogPeer::RunModal() {
    // Runs a nested event loop until done is called, for instance through End, and returns the
    // code given to done.
    return window_->exec();
}

void QtDialogPeer::ShowModeless() {
    window_->show();
}

void QtDialogPeer::End(int code) {
    window_->done(code);
}

bool QtDialogPeer::IsShown() const {
    return window_->isVisible();
}

// If another modal window is active, that window is raised and activated instead, so focus is not
// taken from a dialog that blocks this one.
void QtDialogPeer::Activate() {
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->show();
    QWidget* front = QApplication::activeModalWidget();
    front = front ? front : window_.get();
    front->raise();
    front->activateWindow();
}

void QtDialogPeer::Defer(std::function<void()> action) {
    // Zero-delay single shot: action runs on a later pass of the event loop. With window_ as the
    // context object, it never runs if the window is destroyed first.
    QTimer::singleShot(0, window_.get(), std::move(action));
}

void QtDialogPeer::Redraw() {
    // repaint draws synchronously, unlike update.
    window_->repaint();
}

bool QtDialogPeer::HasControl(int id) const {
    return Control(id) != nullptr;
}

// Id 0 sets the window title. The casts are tried in order and only the first match is set;
// QAbstractButton covers push, check and radio buttons. Combo boxes, lists and unknown ids are
// left unchanged.
void QtDialogPeer::SetText(int id, std::u16string_view text) {
    const QString value = ToQt(text);
    if (id == 0) {
        window_->setWindowTitle(value);
    } else if (auto* button = ControlAs<QAbstractButton>(id)) {
        button->setText(value);
    } else if (auto* edit = ControlAs<QLineEdit>(id)) {
        edit->setText(value);
    } else if (auto* label = ControlAs<QLabel>(id)) {
        label->setText(value);
    } else if (auto* group = ControlAs<QGroupBox>(id)) {
        group->setTitle(value);
    }
}

// Mirrors SetText and also reads a combo box's current text, which is empty while nothing is
// selected; any other id gives an empty string.
std::u16string QtDialogPeer::Text(int id) const {
    if (id == 0) {
        return FromQt(window_->windowTitle());
    }
    if (auto* button = ControlAs<QAbstractButton>(id)) {
        return FromQt(button->text());
    }
    if (auto* edit = ControlAs<QLineEdit>(id)) {
        return FromQt(edit->text());
    }
    if (auto* label = ControlAs<QLabel>(id)) {
        return FromQt(label->text());
    }
    if (auto* group = ControlAs<QGroupBox>(id)) {
        return FromQt(group->title());
    }
    if (auto* combo = ControlAs<QComboBox>(id)) {
        return FromQt(combo->currentText());
    }
    return {};
}

void QtDialogPeer::SetFlag(int id, ControlFlag flag, bool on) {
    QWidget* control = Control(id);
    if (!control) {
        return;
    }
    switch (flag) {
    case ControlFlag::Enabled:
        control->setEnabled(on);
        break;
    case ControlFlag::Visible:
        control->setVisible(on);
        break;
    case ControlFlag::Checked:
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // A radio button of a group can be unchecked too, as on Windows.
            QButtonGroup* group = button->group();
            const bool exclusive = group && group->exclusive();
            // An exclusive group will not let its checked button be unchecked, so exclusivity is
            // switched off around the change and back on afterwards. Checking needs no such step,
            // because the group unchecks the others itself.
            if (exclusive && !on) {
                group->setExclusive(false);
            }
            button->setChecked(on);
            if (exclusive && !on) {
                group->setExclusive(true);
            }
        }
        break;
    }
}

bool QtDialogPeer::Flag(int id, ControlFlag flag) const {
    const QWidget* control = Control(id);
    if (!control) {
        return false;
    }
    switch (flag) {
    case ControlFlag::Enabled:
        return control->isEnabled();
    case ControlFlag::Visible:
        // The control's own state: a control set visible still reads true while the dialog is not
        // shown.
        return !control->isHidden();
    case ControlFlag::Checked: {
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        return button && button->isChecked();
    }
    }
    // Reached only for a flag value outside the enumerators.
    return false;
}

void QtDialogPeer::SetFocus(int id) {
    if (QWidget* control = Control(id)) {
        control->setFocus(Qt::OtherFocusReason);
    }
}

// Linear search of controls_ for the window's focus widget; returns 0 when nothing has focus or
// the focused widget was not stored.
int QtDialogPeer::FocusId() const {
    const QWidget* focus = window_->focusWidget();
    for (const auto& [id, control] : controls_) {
        if (control == focus) {
            return id;
        }
    }
    return 0;
}

void QtDialogPeer::SetTextLimit(int id, int units) {
    if (auto* edit = ControlAs<QLineEdit>(id)) {
        // Zero or a negative count restores 32767, QLineEdit's default maximum length.
        edit->setMaxLength(units > 0 ? units : 32767);
    }
}

void QtDialogPeer::SelectAllText(int id) {
    if (auto* edit = ControlAs<QLineEdit>(id)) {
        edit->selectAll();
    }
}

void QtDialogPeer::SetToolTip(int id, std::u16string_view text) {
    if (QWidget* control = Control(id)) {
        control->setToolTip(ToQt(text));
    }
}

std::u16string QtDialogPeer::ToolTip(int id) const {
    const QWidget* control = Control(id);
    return control ? FromQt(control->toolTip()) : std::u16string();
}

// Starts from the window font, not the control's current font, so each call replaces earlier ones;
// a pointSize of 0 or less keeps the window's size.
void QtDialogPeer::SetFont(int id, const FontSpec& spec) {
    if (QWidget* control = Control(id)) {
        QFont font = window_->font();
        if (spec.pointSize > 0) {
            font.setPointSize(spec.pointSize);
        }
        font.setBold(spec.bold);
        control->setFont(font);
    }
}

void QtDialogPeer::ComboClear(int id) {
    if (auto* combo = ControlAs<QComboBox>(id)) {
        combo->clear();
    }
}

int QtDialogPeer::ComboAdd(int id, std::u16string_view text) {
    auto* combo = ControlAs<QComboBox>(id);
    if (!combo) {
        return -1;
    }
    // A drop-down list selects nothing until it is told to.
    const int current = combo->currentIndex();
    combo->addItem(ToQt(text));
    // QComboBox makes the first item added to an empty box current; resetting to -1 keeps the box
    // unselected unless something was already selected.
    if (current < 0) {
        combo->setCurrentIndex(-1);
    }
    // Items are appended, so the new index is count - 1.
    return combo->count() - 1;
}

void QtDialogPeer::ComboSelect(int id, int index) {
    if (auto* combo = ControlAs<QComboBox>(id)) {
        // An index at or past the count clears the selection instead.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    }
}

int QtDialogPeer::ComboSelection(int id) const {
    const auto* combo = ControlAs<QComboBox>(id);
    return combo ? combo->currentIndex() : -1;
}

int QtDialogPeer::ComboCount(int id) const {
    const auto* combo = ControlAs<QComboBox>(id);
    return combo ? combo->count() : 0;
}

std::u16string QtDialogPeer::ComboItemText(int id, int index) const {
    const auto* combo = ControlAs<QComboBox>(id);
    return combo && index >= 0 && index < combo->count() ? FromQt(combo->itemText(index))
                                                         : std::u16string();
}

void QtDialogPeer::SetRange(int id, int low, int high) {
    if (auto* bar = ControlAs<QProgressBar>(id)) {
        bar->setRange(low, high);
    }
}

void QtDialogPeer::SetPosition(int id, int position) {
    if (auto* bar = ControlAs<QProgressBar>(id)) {
        bar->setValue(position);
    }
}

int QtDialogPeer::Position(int id) const {
    const auto* bar = ControlAs<QProgressBar>(id);
    // 0 when the id is not a progress bar.
    return bar ? bar->value() : 0;
}

int QtDialogPeer::ListClientWidth(int id) const {
    const QTreeWidget* list = ListOf(id);
    // Width inside the frame on both sides; the area of a vertical scroll bar is still included.
    return list ? list->width() - 2 * list->frameWidth() : 0;
}

void QtDialogPeer::ListRemoveColumns(int id) {
    if (QTreeWidget* list = ListOf(id)) {
        // Dropping every column makes ListAddColumn number them from 0 again.
        list->setColumnCount(0);
    }
}

// Appends a column after the current last one, so with three columns the new one is index 3.
// Centre maps to horizontal centring and any other alignment to left, and both are centred
// vertically. The width goes to setColumnWidth unchanged, in pixels.
void QtDialogPeer::ListAddColumn(int id, std::u16string_view header, int width, Alignment align) {
    QTreeWidget* list = ListOf(id);
    if (!list) {
        return;
    }
    const int column = list->columnCount();
    list->setColumnCount(column + 1);
    QTreeWidgetItem* headers = list->headerItem();
    headers->setText(column, ToQt(header));
    headers->setTextAlignment(
        column, (align == Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    list->setColumnWidth(column, width);
}

int QtDialogPeer::ListColumnCount(int id) const {
    const QTreeWidget* list = ListOf(id);
    return list ? list->columnCount() : 0;
}

std::u16string QtDialogPeer::ListColumnText(int id, int column) const {
    const QTreeWidget* list = ListOf(id);
    return list && column >= 0 && column < list->columnCount()
               ? FromQt(list->headerItem()->text(column))
               : std::u16string();
}

void QtDialogPeer::ListSetColumnText(int id, int column, std::u16string_view header) {
    QTreeWidget* list = ListOf(id);
    if (list && column >= 0 && column < list->columnCount()) {
        list->headerItem()->setText(column, ToQt(header));
    }
}

Alignment QtDialogPeer::ListColumnAlignment(int id, int column) const {
    const QTreeWidget* list = ListOf(id);
    if (!list || column < 0 || column >= list->columnCount()) {
        return Alignment::Left;
    }
    const int align = list->headerItem()->textAlignment(column);
    // Reads back the header alignment ListAddColumn stored, so only Left or Centre can come out; a
    // column out of range reports Left.
    return (align & Qt::AlignHCenter) ? Alignment::Centre : Alignment::Left;
}

int QtDialogPeer::ListColumnWidth(int id, int column) const {
    const QTreeWidget* list = ListOf(id);
    return list && column >= 0 && column < list->columnCount() ? list->columnWidth(column) : 0;
}

// A row outside 0..count appends: with 5 rows, row -1 or row 9 inserts at 5. The return value is
// where the item really went. The new item holds only the param; ListSetText fills its cells.
int QtDialogPeer::ListInsert(int id, int row, intptr_t param) {
    QTreeWidget* list = ListOf(id);
    if (!list) {
        return -1;
    }
    auto* item = new QTreeWidgetItem;
    item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(param));
    const int count = list->topLevelItemCount();
    if (row < 0 || row > count) {
        row = count;
    }
    list->insertTopLevelItem(row, item);
    return row;
}

void QtDialogPeer::ListSetText(int id, int row, int column, std::u16string_view text) {
    QTreeWidget* list = ListOf(id);
    QTreeWidgetItem* item = RowItem(list, row);
    if (!item || column < 0 || column >= list->columnCount()) {
        return;
    }
    item->setText(column, ToQt(text));
    // Cells take their column's alignment.
    item->setTextAlignment(column, Qt::Alignment(list->headerItem()->textAlignment(column)));
}

std::u16string QtDialogPeer::ListText(int id, int row, int column) const {
    const QTreeWidgetItem* item = RowItem(ListOf(id), row);
    // A column with no text reads as empty.
    return item ? FromQt(item->text(column)) : std::u16string();
}

void QtDialogPeer::ListSetRowTip(int id, int row, std::u16string_view text) {
    QTreeWidget* list = ListOf(id);
    QTreeWidgetItem* item = RowItem(list, row);
    if (!item) {
        return;
    }
    const QString tip = ToQt(text);
    // The same tip goes on every existing column, so it shows wherever the row is hovered; columns
    // added later get no tip.
    for (int column = 0; column < list->columnCount(); ++column) {
        item->setToolTip(column, tip);
    }
}

std::u16string QtDialogPeer::ListRowTip(int id, int row) const {
    const QTreeWidgetItem* item = RowItem(ListOf(id), row);
    // Every column carries the same tip, so column 0 stands for the row.
    return item ? FromQt(item->toolTip(0)) : std::u16string();
}

intptr_t QtDialogPeer::ListParam(int id, int row) const {
    const QTreeWidgetItem* item = RowItem(ListOf(id), row);
    if (!item) {
        // -1 when the list or the row is missing.
        return -1;
    }
    return static_cast<intptr_t>(item->data(0, kParamRole).toLongLong());
}

int QtDialogPeer::ListCount(int id) const {
    const QTreeWidget* list = ListOf(id);
    return list ? list->topLevelItemCount() : 0;
}

void QtDialogPeer::ListDelete(int id, int row) {
    QTreeWidget* list = ListOf(id);
    if (RowItem(list, row)) {
        // Blocking keeps the removal of a selected row from sending a selection notice.
        // takeTopLevelItem hands the item to the caller, so it is deleted here.
        const QSignalBlocker quiet(list);
        delete list->takeTopLevelItem(row);
    }
}

void QtDialogPeer::ListDeleteAll(int id) {
    if (QTreeWidget* list = ListOf(id)) {
        const QSignalBlocker quiet(list);
        // Signals are blocked, so clearing a selection sends no notice.
        list->clear();
    }
}

// Through the selection model: a row's own selected flag lags behind a change made while
// a selection notice is being handled.
void QtDialogPeer::ListSelect(int id, int row, bool selected) {
    QTreeWidget* list = ListOf(id);
    if (RowItem(list, row)) {
        // Rows extends the change across the whole row. The call is not signal-blocked, so the
        // dialog receives a SelectionChanged notice.
        list->selectionModel()->select(
            list->model()->index(row, 0),
            (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                QItemSelectionModel::Rows);
    }
}

bool QtDialogPeer::ListSelected(int id, int row) const {
    const QTreeWidget* list = ListOf(id);
    // Asks the selection model, the same source ListSelect writes, so a selection set during a
    // notice reads back at once.
    return RowItem(list, row) && list->selectionModel()->isSelected(list->model()->index(row, 0));
}

// Takes every row out, stable-sorts the rows by compare on their params, and adds them back in
// order. A negative result puts the first param first, and equal rows keep their order. Each row's
// selection is read before the row is taken out and is restored by its new index. Signals are
// blocked throughout, so the reorder sends the dialog no notices. A null compare leaves the list
// unchanged.
void QtDialogPeer::ListSort(int id, const std::function<int(intptr_t, intptr_t)>& compare) {
    QTreeWidget* list = ListOf(id);
    if (!list || !compare) {
        return;
    }
    const QSignalBlocker quiet(list);
    struct Row {
        QTreeWidgetItem* item;
        intptr_t param;
        bool selected;
    };
    std::vector<Row> rows;
    QTreeWidgetItem* current = list->currentItem();
    while (list->topLevelItemCount() > 0) {
        QTreeWidgetItem* item = list->topLevelItem(0);
        // Row 0 is always the next row to be taken, so ListSelected(id, 0) reads this item's
        // selection before removal clears it.
        rows.push_back({nullptr, static_cast<intptr_t>(item->data(0, kParamRole).toLongLong()),
                        ListSelected(id, 0)});
        rows.back().item = list->takeTopLevelItem(0);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return compare(a.param, b.param) < 0; });
    for (const Row& row : rows) {
        list->addTopLevelItem(row.item);
    }
    if (current) {
        // NoUpdate moves only the current item; the loop below rebuilds the selection.
        list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    }
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].selected) {
            ListSelect(id, static_cast<int>(row), true);
        }
    }
}

void QtDialogPeer::ListSetSortArrow(int id, int column, bool ascending) {
    if (QTreeWidget* list = ListOf(id)) {
        // A negative column hides the arrow. The indicator is drawn only, because built-in sorting
        // is off.
        list->header()->setSortIndicatorShown(column >= 0);
        list->header()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

int QtDialogPeer::ListSortArrow(int id, bool* ascending) const {
    const QTreeWidget* list = ListOf(id);
    if (!list || !list->header()->isSortIndicatorShown()) {
        // -1 when no arrow is shown; ascending may be null when only the column is needed.
        return -1;
    }
    if (ascending) {
        *ascending = list->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    }
    return list->header()->sortIndicatorSection();
}

void QtDialogPeer::AppendSystemMenuItem(uint32_t command, std::u16string_view text) {
    // Every item gets a separator before it, the first one included.
    menu_->addSeparator();
    QAction* action = menu_->addAction(ToQt(text));
    // The command is kept on the action so ChooseSystemMenuItem can find it again.
    action->setData(command);
    QObject::connect(action, &QAction::triggered, menu_,
                     [this, command] { dialog_.DispatchSysCommand(command); });
}

// One QTimer per id, created and connected on first use; a later call for the same id restarts it
// with the new interval. The timer repeats until KillTimer.
void QtDialogPeer::SetTimer(int timerId, unsigned milliseconds) {
    auto& timer = timers_[timerId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, window_.get(),
                         [this, timerId] { dialog_.DispatchTimer(timerId); });
    }
    timer->start(static_cast<int>(milliseconds));
}

void QtDialogPeer::KillTimer(int timerId) {
    // Erasing destroys the QTimer, which stops it; an unknown id is ignored.
    timers_.erase(timerId);
}

bool QtDialogPeer::ClickControl(int id) {
    auto* button = ControlAs<QAbstractButton>(id);
    // Only a button that exists, is enabled and is not hidden can be clicked; click() emits
    // clicked, so the dialog sees an ordinary Clicked notice.
    if (!Reachable(button)) {
        return false;
    }
    button->click();
    return true;
}

bool QtDialogPeer::ChooseComboItem(int id, int index) {
    auto* combo = ControlAs<QComboBox>(id);
    if (!Reachable(combo) || index < 0 || index >= combo->count()) {
        return false;
    }
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted here to produce the Changed notice
    // a user's choice would.
    Q_EMIT combo->activated(index);
    return true;
}

bool QtDialogPeer::TypeText(int id, std::u16string_view text) {
    auto* edit = ControlAs<QLineEdit>(id);
    if (!Reachable(edit) || edit->isReadOnly()) {
        return false;
    }
    // Clearing sends a Changed notice of its own, and each accepted character then sends another.
    edit->clear();
    // Key by key, so the edit's own checks (digits only, the limit) apply as to typing.
    for (const QChar c : ToQt(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &release);
    }
    return true;
}

bool QtDialogPeer::PressKey(Key key) {
    // Enter and Escape map to their own keys, and any other Key value maps to Tab.
    const int code = key == Key::Enter    ? Qt::Key_Return
                     : key == Key::Escape ? Qt::Key_Escape
                                          : Qt::Key_Tab;
    QWidget* target = window_->focusWidget();
    // Events go to the focused widget, or to the window when nothing has focus; the result is
    // always true.
    target = target ? target : window_.get();
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

// Scrolls the column into view and processes events so the scroll has taken effect before
// sectionViewportPosition is read. It then presses and releases in the middle of the section,
// which emits sectionClicked as a real click would. A section at viewport x 100 that is 80 px wide
// is hit at x 140.
bool QtDialogPeer::ClickHeader(int id, int column) {
    QTreeWidget* list = ListOf(id);
    if (!Reachable(list) || column < 0 || column >= list->columnCount()) {
        return false;
    }
    QHeaderView* header = list->header();
    if (!header->sectionsClickable()) {
        return false;
    }
    list->horizontalScrollBar()->setValue(header->sectionPosition(column));
    QCoreApplication::processEvents();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    SendMouse(header->viewport(), QEvent::MouseButtonPress, at, Qt::NoModifier);
    SendMouse(header->viewport(), QEvent::MouseButtonRelease, at, Qt::NoModifier);
    return true;
}

// A point near the left end of a row (rows can be far wider than the list), scrolled into
// view; false when the operator could not reach the row.
bool QtDialogPeer::RowPoint(int id, int row, QPoint* at) const {
    QTreeWidget* list = ListOf(id);
    QTreeWidgetItem* item = RowItem(list, row);
    if (!Reachable(list) || !item) {
        return false;
    }
    // scrollToItem must come before visualItemRect, which reports viewport coordinates.
    list->scrollToItem(item);
    const QRect rect = list->visualItemRect(item);
    *at = QPoint(rect.left() + 4, rect.center().y());
    return true;
}

bool QtDialogPeer::ClickRow(int id, int row, bool control) {
    QPoint at;
    if (!RowPoint(id, row, &at)) {
        return false;
    }
    QWidget* viewport = ListOf(id)->viewport();
    const Qt::KeyboardModifiers modifiers = control ? Qt::ControlModifier : Qt::NoModifier;
    // With control set, both events carry Ctrl, so in an extended-selection list the row is
    // toggled instead of replacing the selection.
    SendMouse(viewport, QEvent::MouseButtonPress, at, modifiers);
    SendMouse(viewport, QEvent::MouseButtonRelease, at, modifiers);
    return true;
}

bool QtDialogPeer::DoubleClickRow(int id, int row) {
    QPoint at;
    if (!RowPoint(id, row, &at)) {
        return false;
    }
    QWidget* viewport = ListOf(id)->viewport();
    // Press, release, double click, release is the sequence of a real double click: the first
    // press selects the row and the double-click event fires itemDoubleClicked.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        SendMouse(viewport, type, at, Qt::NoModifier);
    }
    return true;
}

bool QtDialogPeer::ChooseSystemMenuItem(uint32_t command) {
    for (QAction* action : menu_->actions()) {
        // Separators carry no command and are skipped; triggering the first matching action runs
        // its DispatchSysCommand connection.
        if (!action->isSeparator() && action->data().toUInt() == command) {
            action->trigger();
            return true;
        }
    }
    return false;
}

bool QtDialogPeer::CloseWindow() {
    // close() sends a close event, so the window handles it as it would a user's close; the result
    // is always true.
    window_->close();
    return true;
}

bool QtDialogPeer::SaveImage(const std::string& path) {
    // Renders the window's current contents and saves them; the image format follows the file's
    // extension, and a failed write returns false.
    return window_->grab().save(QString::fromStdString(path));
}

} // namespace ui

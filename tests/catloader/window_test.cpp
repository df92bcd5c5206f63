// The main window over real widgets: initial state, tab order, resizing, the
// binding of the choosers and buttons to the handlers, the connect command
// against an embedded database, the settings prefill, and the default boxes.

#include "UMain.h"
#include "zui/MessageBox.h"

#include "Form.h"
#include "sheet/reader/Workbook.h"

#include "Settings.h"
#include "SheetFiles.h"
#include "StoreDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace catloader;

QT_BEGIN_NAMESPACE
// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The name of each handler of the Form, for readable expectations: the window
// reports the member it runs, and this table, kept apart from the window's
// own bindings, tells which one that was.
QString handlerName(ui::Handler h) {
    static const std::pair<ui::Handler, const char*> names[] = {
        {&Form::FormCreate, "FormCreate"},
        {&Form::btnDBParamClick, "btnDBParamClick"},
        {&Form::B_SelectFileClick, "B_SelectFileClick"},
        {&Form::CB_naimChange, "CB_naimChange"},
        {&Form::CB_barcodeChange, "CB_barcodeChange"},
        {&Form::CB_izmChange, "CB_izmChange"},
        {&Form::CB_warrantyChange, "CB_warrantyChange"},
        {&Form::CB_SKUChange, "CB_SKUChange"},
        {&Form::CB_CommentChange, "CB_CommentChange"},
        {&Form::CB_groupChange, "CB_groupChange"},
        {&Form::CB_PriceChange, "CB_PriceChange"},
        {&Form::B_ReviewClick, "B_ReviewClick"},
        {&Form::LoadDefaultLists, "LoadDefaultLists"},
        {&Form::B_PreviewClick, "B_PreviewClick"},
        {&Form::B_IzmFromFileClick, "B_IzmFromFileClick"},
        {&Form::B_WarrantyFromFileClick, "B_WarrantyFromFileClick"},
        {&Form::B_FromFileClick, "B_FromFileClick"},
        {&Form::B_Upload_EdIzmClick, "B_Upload_EdIzmClick"},
        {&Form::B_Upload_WarrantyClick, "B_Upload_WarrantyClick"},
        {&Form::B_LoadGroupClick, "B_LoadGroupClick"},
        {&Form::B_UploadClick, "B_UploadClick"},
    };
    for (const auto& [handler, name] : names)
        if (handler == h) return QString::fromLatin1(name);
    return QStringLiteral("(a handler this test does not know)");
}

struct Box {
    QString text, caption;
    zavron::BoxStyle style;
};

class Window : public ::testing::Test {
protected:
    // Settings come from a private folder, never from the user's or the
    // machine's own.
    zt::test::PrivateSettings settings;
    QStringList errors;
    QStringList notices;
    std::vector<Box> boxes;
    QStringList handlers;
    QStringList reports; // a report's text, then its details
    std::unique_ptr<TfrmMain> window;
    // Answers a box of the window: a box with a caption of its own (the
    // database boxes) goes to `boxes` and answers OK for an OK box, else
    // Cancel; the program's own boxes are the default error box, the notices
    // and the reports.
    std::function<zavron::Answer(QWidget*, const zavron::Box&)> onBox;
    zavron::Answer shown(QWidget* owner, const zavron::Box& box) {
        return onBox ? onBox(owner, box) : record(box);
    }
    zavron::Answer record(const zavron::Box& box) {
        if (!box.caption.isEmpty()) {
            boxes.push_back({box.text, box.caption, box.style});
            return box.style.buttons == zavron::Buttons::Ok ? zavron::Answer::Ok : zavron::Answer::Cancel;
        }
        if (box.style.icon == zavron::Icon::Error)
            errors << box.text;
        else if (!box.details.isEmpty())
            reports << box.text << box.details;
        else
            notices << box.text;
        return zavron::Answer::Ok;
    }

    void SetUp() override {
        zavron::setBoxFunction([this](QWidget* owner, const zavron::Box& box) { return shown(owner, box); });
        ui::setOpenFileFunction([](QWidget*) { return std::optional<QString>(); });
        ui::setHandlerObserver([this](ui::Handler h) { handlers << handlerName(h); });
    }

    void TearDown() override {
        window.reset();
        zavron::setBoxFunction({});
        ui::setOpenFileFunction({});
        ui::setHandlerObserver({});
    }

    TfrmMain& open() {
        window = std::make_unique<TfrmMain>();
        return *window;
    }

    TfrmMain& openShown() {
        open().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }

    template <class T> T* child(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

QString captionOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
    if (auto* b = qobject_cast<const QCheckBox*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    return {};
}

// Types text as the operator does, one character at a time (Cyrillic too).
void type(QComboBox* combo, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, combo->lineEdit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// ---------------------------------------------------------------------------
// Initial state.

struct ControlCase {
    const char* name;
    const char* parent;
    const char* caption;
    bool hidden;
    bool disabled;
};

class InitialControl : public Window, public ::testing::WithParamInterface<ControlCase> {};

// What the operator sees at start: each control in its container, with its
// caption, shown or hidden, enabled or not.
TEST_P(InitialControl, HasItsContainerCaptionAndState) {
    const ControlCase& c = GetParam();
    open();
    QWidget* w = child<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    EXPECT_EQ(captionOf(w), QString::fromUtf8(c.caption));
    EXPECT_EQ(w->isHidden(), c.hidden);
    EXPECT_EQ(!w->isEnabledTo(window.get()), c.disabled);
}

INSTANTIATE_TEST_SUITE_P(
    Window, InitialControl,
    ::testing::Values(
        ControlCase{"E_DB", "frmMain", "", false, false},
        ControlCase{"btnDBParam", "frmMain", "Подлкючиться к БД", false, false},
        ControlCase{"lblConnection", "frmMain", "Нет подключения", false, false},
        ControlCase{"B_SelectFile", "frmMain", "Файл", false, true},
        ControlCase{"E_File", "frmMain", "", false, false},
        ControlCase{
            "Label10", "frmMain",
            "Проверьте, что нет одинаковых значений. Если есть, то желательно исправить данные в файле. "
            "Иначе будут задвоенные значения в справочниках",
            true, false},
        ControlCase{
            "Label5", "frmMain",
            "Если у какого то товара не заполнены ед.изм или гарантия, или в файле нет таких колонок, то "
            "!!! НУЖНО !!! использовать данные для загрузки ниже",
            false, false},
        ControlCase{"GroupBox4", "frmMain", "Выбрать поля для загрузки", false, false},
        ControlCase{"GroupBox1", "frmMain", "Единицы измерения", true, false},
        ControlCase{"GroupBox2", "frmMain", "Гарантийные сроки", true, false},
        ControlCase{"GroupBox5", "frmMain", "Группы товаров", true, false},
        ControlCase{"GroupBox3", "frmMain", "Использовать значения", false, false},
        ControlCase{"B_Preview", "frmMain", "Проверка данных", false, false},
        ControlCase{"B_Upload", "frmMain", "Загрузить товары", false, false},
        ControlCase{"B_Review", "frmMain", "Проверить загрузку", false, false},
        ControlCase{"CB_UpdateExisting", "frmMain", "Обновлять существующие товары", false, false},
        ControlCase{"Label1", "GroupBox4", "Наименование товара", false, false},
        ControlCase{"CB_naim", "GroupBox4", "", false, false},
        ControlCase{"Label2", "GroupBox4", "Штрихкод товара", false, false},
        ControlCase{"CB_barcode", "GroupBox4", "", false, false},
        ControlCase{"Label3", "GroupBox4", "Единицы измерения", false, false},
        ControlCase{"CB_izm", "GroupBox4", "", false, false},
        ControlCase{"Label4", "GroupBox4", "Гарантийный срок", false, false},
        ControlCase{"CB_warranty", "GroupBox4", "", false, false},
        ControlCase{"Label6", "GroupBox4", "Артикул товара", false, false},
        ControlCase{"CB_SKU", "GroupBox4", "", false, false},
        ControlCase{"Label7", "GroupBox4", "Коментарий", false, false},
        ControlCase{"CB_Comment", "GroupBox4", "", false, false},
        ControlCase{"Label11", "GroupBox4", "Группа товара", false, false},
        ControlCase{"CB_group", "GroupBox4", "", false, false},
        ControlCase{"Label13", "GroupBox4", "Цена", false, false},
        ControlCase{"CB_Price", "GroupBox4", "", false, false},
        ControlCase{"LB_Izm", "GroupBox1", "", false, false},
        ControlCase{"B_IzmFromFile", "GroupBox1", "Список из файла", false, false},
        ControlCase{"B_Upload_EdIzm", "GroupBox1", "Загрузить Ед.изм.", false, false},
        ControlCase{"B_DelSprIzm", "GroupBox1", "B_DelSprIzm", true, false},
        ControlCase{"LB_Warranty", "GroupBox2", "", false, false},
        ControlCase{"B_WarrantyFromFile", "GroupBox2", "Список из файла", false, false},
        ControlCase{"B_Upload_Warranty", "GroupBox2", "Загрузить Гарантия", false, false},
        ControlCase{"B_DelSprWarranty", "GroupBox2", "B_DelSprWarranty", true, false},
        ControlCase{"LB_Group", "GroupBox5", "", false, false},
        ControlCase{"B_FromFile", "GroupBox5", "Список из файла", false, false},
        ControlCase{"B_LoadGroup", "GroupBox5", "Загрузить Группы", false, false},
        ControlCase{"B_DelSprGroup", "GroupBox5", "Очистить", true, false},
        ControlCase{"Label9", "GroupBox3", "Ед.изм", false, false},
        ControlCase{"CB_Spr_Izm", "GroupBox3", "", false, false},
        ControlCase{"Label8", "GroupBox3", "Гарантия", false, false},
        ControlCase{"CB_Spr_Warranty", "GroupBox3", "", false, false},
        ControlCase{"Label12", "GroupBox3", "Группа", false, false},
        ControlCase{"CB_SprGroup", "GroupBox3", "", false, false},
        ControlCase{"lblSpecGroop", "GroupBox3", "", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, StartsWithItsCaptionSizeMaskedDefaultPasswordAndTags) {
    TfrmMain& w = open();
    EXPECT_EQ(w.windowTitle(), QString("Импорт справочников"));
    EXPECT_EQ(w.size(), QSize(1035, 565));
    EXPECT_EQ(w.objectName(), QString("frmMain"));

    auto* pass = child<QLineEdit>("edPAss");
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pass->text(), QString("plumtiger"));

    auto* upload = child<QPushButton>("B_Upload");
    EXPECT_TRUE(upload->font().bold());
    EXPECT_EQ(upload->font().pointSize(), 9);
    EXPECT_EQ(child<QLabel>("Label5")->font().pointSize(), 10);
    EXPECT_TRUE(child<QLabel>("Label10")->wordWrap());

    // No column is known for any field yet.
    std::vector<int> columns;
    for (const Field f : AllFields)
        columns.push_back(w.form().columns()[f]);
    EXPECT_EQ(columns, std::vector<int>(8, -1));
    for (const char* name : {"CB_naim", "CB_Spr_Izm"}) {
        auto* combo = child<QComboBox>(name);
        EXPECT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
        EXPECT_EQ(combo->count(), 0);
    }

    auto* grid = child<QTableWidget>("SG_preview");
    EXPECT_EQ(grid->columnCount(), 8);
    EXPECT_EQ(w.view().SG_preview().rowCount(), 7);
    EXPECT_FALSE(grid->verticalHeader()->isVisibleTo(grid));
    EXPECT_EQ(grid->horizontalHeader()->font(), grid->font()); // header and cells in one font

    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(handlers, QStringList{"FormCreate"});
}

TEST_F(Window, TabOrderFollowsEachContainersPositions) {
    open();
    // clang-format off
    const QStringList expected = {
        "B_SelectFile", "E_File",
        /* GroupBox1 */ "LB_Izm", "B_IzmFromFile", "B_DelSprIzm", "B_Upload_EdIzm",
        /* GroupBox2 */ "B_WarrantyFromFile", "B_DelSprWarranty", "LB_Warranty", "B_Upload_Warranty",
        /* GroupBox4 */ "CB_naim", "CB_barcode", "CB_izm", "CB_warranty", "CB_SKU", "CB_Comment", "CB_group",
        "SG_preview", "B_Upload", "B_Preview",
        /* GroupBox3 */ "CB_Spr_Warranty", "CB_Spr_Izm", "CB_SprGroup",
        "E_DB", "edPAss", "btnDBParam",
        /* GroupBox5 */ "B_FromFile", "B_DelSprGroup", "LB_Group", "B_LoadGroup",
    };
    // clang-format on
    QStringList chain;
    QWidget* start = child<QWidget>("B_SelectFile");
    QWidget* w = start;
    do {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName())) chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    EXPECT_EQ(chain, expected);
}

// ---------------------------------------------------------------------------
// Resizing.

// No two visible controls of one container cover each other, at the design
// size and larger: every caption and field can be read and clicked.
TEST_F(Window, NoTwoVisibleControlsOverlap) {
    TfrmMain& w = openShown();
    // Every box shown, as after the three column choices.
    for (const char* box : {"GroupBox1", "GroupBox2", "GroupBox5", "Label10"})
        child<QWidget>(box)->show();
    for (const QSize size : {TfrmMain::kDesignSize, QSize(1300, 700)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        std::vector<QWidget*> containers{&w};
        for (QGroupBox* g : w.findChildren<QGroupBox*>())
            containers.push_back(g);
        for (QWidget* container : containers) {
            std::vector<QWidget*> shown;
            for (QObject* o : container->children())
                if (auto* c = qobject_cast<QWidget*>(o); c && !c->isHidden() && !c->isWindow())
                    shown.push_back(c);
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(container->rect().contains(shown[i]->geometry()))
                    << shown[i]->objectName().toStdString();
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << shown[i]->objectName().toStdString() << " and "
                        << shown[j]->objectName().toStdString() << " at " << size.width();
            }
        }
    }
}

// Every check box of the window shows its whole caption: none is narrower
// than its box and text need (a check box cuts its text off, unseen).
TEST_F(Window, EveryCheckBoxShowsItsWholeCaption) {
    TfrmMain& w = openShown();
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
        if (b->isHidden() || b->text().isEmpty() || !qobject_cast<QCheckBox*>(b)) continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
    }
}

// A larger window gives the grid the room: it grows with the window, the
// bottom buttons stay below it and the controls above it stay where they are.
TEST_F(Window, GridGrowsWithTheWindowAndTheButtonsStayBelowIt) {
    TfrmMain& w = openShown();
    auto* grid = child<QWidget>("SG_preview");
    const QRect gridAt = grid->geometry();
    const QRect dbAt = child<QWidget>("E_DB")->geometry();
    for (const QSize size : {QSize(1235, 765), QSize(1035, 565)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        const int dw = size.width() - 1035, dh = size.height() - 565;
        EXPECT_EQ(grid->geometry(), gridAt.adjusted(0, 0, dw, dh)) << size.width();
        for (const char* b : {"B_Upload", "B_Preview", "B_Review", "CB_FastUpload", "CB_UpdateExisting"}) {
            const QRect at = child<QWidget>(b)->geometry();
            EXPECT_GT(at.top(), grid->geometry().bottom()) << b;
            EXPECT_LE(at.bottom(), w.height()) << b;
            EXPECT_LE(at.right(), w.width()) << b;
        }
        EXPECT_EQ(child<QWidget>("E_DB")->geometry(), dbAt);
    }
}

// The preview grid's columns follow their contents: a short column is
// narrow, a long text widens its column, and all seven stay within the grid.
TEST_F(Window, GridColumnsFitTheirContentsWithinTheGrid) {
    TfrmMain& w = openShown();
    auto* grid = child<QTableWidget>("SG_preview");
    GridView& g = w.view().SG_preview();
    const QStringList titles{"Наименование", "Штрихкод", "Ед", "Гарантия", "Артикул", "Коментарий", "Группа"};
    for (int c = 0; c < 7; ++c)
        g.setCell(c, 0, titles[c]);
    g.setCell(0, 1, "Чай");
    w.resize(w.size() + QSize(1, 0)); // the window sizes the columns on each change
    QCoreApplication::processEvents();
    const QFontMetrics fm(grid->font());
    EXPECT_GE(grid->columnWidth(0), fm.horizontalAdvance("Наименование"));
    EXPECT_LT(grid->columnWidth(2), grid->columnWidth(0)); // "Ед" is narrow

    g.setCell(5, 1, QString(300, QChar(0x0416))); // a very long comment
    w.resize(w.size() - QSize(1, 0));
    QCoreApplication::processEvents();
    int total = 0;
    for (int c = 0; c < 7; ++c) {
        EXPECT_GE(grid->columnWidth(c), std::min(30, fm.horizontalAdvance(titles[c])))
            << c; // none squeezed away
        total += grid->columnWidth(c);
    }
    EXPECT_LE(total, grid->width());
    EXPECT_GE(grid->columnWidth(5), grid->columnWidth(0));
}

// ---------------------------------------------------------------------------
// Choosers: the change handlers run on the operator's choice only.

struct ChooserCase {
    const char* name;
    ChooserView& (MainView::*chooser)();
    const char* handler; // "" for the default choosers, which have none
};

class ChooserBinding : public Window, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(ChooserBinding, RunsTheHandlerOnTheOperatorsChoiceOnly) {
    const ChooserCase& c = GetParam();
    TfrmMain& w = openShown();
    auto* combo = child<QComboBox>(c.name);
    ChooserView* view = &(w.view().*c.chooser)();
    combo->setEditText("marker");
    handlers.clear();

    // The program's own changes: no handler, the shown text kept by clear.
    view->addItem("Наименование");
    EXPECT_EQ(view->currentIndex(), -1); // adding never selects
    EXPECT_EQ(view->editText(), "marker");
    view->addItem("Штрихкод");
    view->addItem("Нет данных");
    view->setCurrentIndex(1);
    EXPECT_EQ(view->chosenText(), "Штрихкод");
    EXPECT_EQ(view->editText(), "Штрихкод");
    view->setCurrentIndex(-1);
    EXPECT_EQ(view->currentIndex(), -1);
    EXPECT_EQ(view->itemText(-1), "");
    EXPECT_EQ(view->itemText(3), "");
    view->setCurrentIndex(2);
    view->clear();
    EXPECT_EQ(view->count(), 0);
    EXPECT_EQ(view->currentIndex(), -1);
    EXPECT_EQ(view->editText(), "Нет данных");
    EXPECT_TRUE(handlers.isEmpty()) << handlers.join(",").toStdString();

    // The operator picks an item with the keyboard.
    for (const char* item : {"Наименование", "Штрихкод", "Нет данных"})
        view->addItem(QString::fromUtf8(item));
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex(), 0);
    const QStringList once = *c.handler ? QStringList{c.handler} : QStringList{};
    EXPECT_EQ(handlers, once);

    // The operator types: the field completes a matching item and selects
    // it; text that matches no item selects none and stays as typed.
    handlers.clear();
    combo->lineEdit()->clear();
    type(combo, "Арт");
    EXPECT_EQ(view->currentIndex(), -1);
    EXPECT_EQ(view->editText(), "Арт");
    EXPECT_EQ(view->chosenText(), "");
    combo->lineEdit()->clear();
    type(combo, "Штр");
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_EQ(view->editText(), "Штрихкод");
    combo->lineEdit()->clear();
    type(combo, "штр");
    EXPECT_EQ(view->currentIndex(), 1);
    EXPECT_EQ(view->editText(), "Штрихкод");
    EXPECT_EQ(combo->lineEdit()->selectedText(), "ихкод"); // the completed part
    combo->lineEdit()->clear();
    type(combo, "Нет данных");
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_EQ(view->editText(), "Нет данных");
    // One handler run per typed character.
    EXPECT_EQ(handlers, *c.handler ? QStringList(3 + 3 + 3 + 10, c.handler) : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Window, ChooserBinding,
    ::testing::Values(ChooserCase{"CB_naim", &MainView::CB_naim, "CB_naimChange"},
                      ChooserCase{"CB_barcode", &MainView::CB_barcode, "CB_barcodeChange"},
                      ChooserCase{"CB_izm", &MainView::CB_izm, "CB_izmChange"},
                      ChooserCase{"CB_warranty", &MainView::CB_warranty, "CB_warrantyChange"},
                      ChooserCase{"CB_SKU", &MainView::CB_SKU, "CB_SKUChange"},
                      ChooserCase{"CB_Comment", &MainView::CB_Comment, "CB_CommentChange"},
                      ChooserCase{"CB_group", &MainView::CB_group, "CB_groupChange"},
                      ChooserCase{"CB_Price", &MainView::CB_Price, "CB_PriceChange"},
                      ChooserCase{"CB_Spr_Izm", &MainView::CB_Spr_Izm, ""},
                      ChooserCase{"CB_Spr_Warranty", &MainView::CB_Spr_Warranty, ""},
                      ChooserCase{"CB_SprGroup", &MainView::CB_SprGroup, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, EveryButtonRunsItsHandler) {
    open();
    const std::pair<const char*, const char*> bindings[] = {
        {"btnDBParam", "btnDBParamClick"},
        {"B_SelectFile", "B_SelectFileClick"},
        {"B_Preview", "B_PreviewClick"},
        {"B_IzmFromFile", "B_IzmFromFileClick"},
        {"B_WarrantyFromFile", "B_WarrantyFromFileClick"},
        {"B_FromFile", "B_FromFileClick"},
        {"B_Upload_EdIzm", "B_Upload_EdIzmClick"},
        {"B_Upload_Warranty", "B_Upload_WarrantyClick"},
        {"B_LoadGroup", "B_LoadGroupClick"},
        {"B_Upload", "B_UploadClick"},
        {"B_Review", "B_ReviewClick"},
    };
    for (const auto& [button, handler] : bindings) {
        handlers.clear();
        auto* b = child<QPushButton>(button);
        b->setEnabled(true);
        b->click();
        EXPECT_EQ(handlers, QStringList{handler}) << button;
    }
    // The three delete buttons have no action.
    for (const char* button : {"B_DelSprIzm", "B_DelSprWarranty", "B_DelSprGroup"}) {
        handlers.clear();
        child<QPushButton>(button)->click();
        EXPECT_TRUE(handlers.isEmpty()) << button;
    }
}

// ---------------------------------------------------------------------------
// The other views over their widgets.

TEST_F(Window, GridListAndLabelViewsReachTheirWidgets) {
    TfrmMain& w = open();
    MainView& v = w.view();

    GridView& g = v.SG_preview();
    g.setCell(0, 0, "Наименование");
    g.setCell(6, 6, "последняя");
    g.setCell(8, 1, "вне сетки");
    g.setCell(0, 7, "вне сетки");
    auto* grid = child<QTableWidget>("SG_preview");
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Наименование");
    EXPECT_EQ(grid->item(5, 6)->text(), "последняя");
    EXPECT_EQ(g.cell(0, 0), "Наименование");
    EXPECT_EQ(g.cell(6, 6), "последняя");
    EXPECT_EQ(g.cell(1, 1), "");
    EXPECT_EQ(g.cell(8, 1), "");

    ListBoxView& lb = v.LB_Izm();
    lb.addItem("шт");
    lb.addItem("кг");
    EXPECT_EQ(lb.currentIndex(), -1);
    lb.setCurrentIndex(1);
    EXPECT_EQ(lb.currentIndex(), 1);
    EXPECT_EQ(child<QListWidget>("LB_Izm")->currentItem()->text(), "кг");
    lb.setCurrentIndex(-1);
    EXPECT_EQ(lb.currentIndex(), -1);
    EXPECT_EQ(lb.item(5), "");

    v.GroupBox1().setVisible(true);
    v.Label10().setVisible(true);
    EXPECT_FALSE(child<QWidget>("GroupBox1")->isHidden());
    EXPECT_FALSE(child<QWidget>("Label10")->isHidden());
    v.lblSpecGroop().setText("0");
    EXPECT_EQ(child<QLabel>("lblSpecGroop")->text(), "0");
    v.B_Upload_EdIzm().setEnabled(false);
    EXPECT_FALSE(child<QPushButton>("B_Upload_EdIzm")->isEnabled());
    EXPECT_FALSE(v.B_Upload_EdIzm().isEnabled());
    EXPECT_TRUE(v.B_Upload_Warranty().isEnabled()); // inside a hidden box, still enabled
}

// ---------------------------------------------------------------------------
// The connect command against a real database.

TEST_F(Window, ConnectEnablesTheWorkbookButtonAndAFailureIsReported) {
    zt::test::TempDir dbDir;
    const std::string db = zt::test::createStoreDb(dbDir.file("store.fdb"));
    open();
    auto* dbEdit = child<QLineEdit>("E_DB");
    auto* connect = child<QPushButton>("btnDBParam");
    auto* selectFile = child<QPushButton>("B_SelectFile");

    auto* status = child<QLabel>("lblConnection");
    EXPECT_EQ(status->text(), "Нет подключения");

    // A wrong path: the error box says so in Russian first, then the
    // server's text; the button stays off.
    dbEdit->setText(dbDir.file("absent.fdb").c_str());
    connect->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors[0].startsWith("Файл базы данных не найден или не открывается. Проверьте путь к базе данных "
                             "в настройках подключения и права доступа к файлу.\r\n"))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("I/O error")) << errors[0].toStdString();
    EXPECT_FALSE(selectFile->isEnabled());
    EXPECT_EQ(status->text(), "Нет подключения");

    // The window is still usable: a right path connects, and says so.
    dbEdit->setText(QString::fromStdString(db));
    connect->click();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(selectFile->isEnabled());
    EXPECT_TRUE(window->form().IBDatabase1.connected());
    EXPECT_EQ(status->text(), "Подключено");

    // A later failure closes the connection but keeps the button enabled.
    dbEdit->setText("");
    connect->click();
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(status->text(), "Нет подключения");
    EXPECT_TRUE(selectFile->isEnabled());
    EXPECT_FALSE(window->form().IBDatabase1.connected());
    EXPECT_EQ(dbEdit->text(), "");
}

// ---------------------------------------------------------------------------
// The goods upload's progress dialog.

struct UploadWindow : Window {
    zt::test::TempDir dbDir;

    // Connected to a store database with the unit "шт"; the workbook's rows
    // are names with a unit each, the defaults are chosen.
    void prepare(const sheettest::Grid& rows) {
        const std::string db =
            zt::test::createStoreDb(dbDir.file("store.fdb"),
                                    "INSERT INTO TUNITS (FID, FUNITNAME) VALUES (1, 'шт');\n"
                                    "INSERT INTO TWARRANTY (FID, FWARRANTYNAME) VALUES (1, 'Без гарантии');\n"
                                    "COMMIT;\n");
        openShown();
        child<QLineEdit>("E_DB")->setText(QString::fromStdString(db));
        child<QPushButton>("btnDBParam")->click();
        ASSERT_TRUE(window->form().IBDatabase1.connected());
        const std::string book = dbDir.file("goods.xlsx");
        sheettest::writeGridXlsx(book, rows);
        child<QLineEdit>("E_File")->setText(QString::fromStdString(book));
        MainView& v = window->view();
        window->form().state().columns.set(Field::Name, 1);
        window->form().state().columns.set(Field::Unit, 2);
        v.CB_Spr_Warranty().addItem("Без гарантии");
        v.CB_Spr_Warranty().setCurrentIndex(0);
    }
    QDialog* progressDialog() { return window->findChild<QDialog*>("UploadProgress"); }
    int goodsCount() {
        fbkit::Transaction tr(window->form().IBDatabase1);
        fbkit::Query q(window->form().IBDatabase1, tr);
        q.setSql("select count(*) from TGOODS");
        q.open();
        const int n = q.field(0).asInteger();
        tr.commit();
        return n;
    }
    void TearDown() override { Window::TearDown(); }
};

// While the rows load, a modal dialog shows the counts; ticking its check box
// keeps the further row error boxes of the upload away (their rows still go
// into the report), and a second press of the upload button does nothing.
TEST_F(UploadWindow, DialogCountsRowsHidesRowErrorsAndBlocksASecondUpload) {
    prepare({{"Наименование", "Ед"}, {"А", "ящик"}, {"Б", "ящик"}, {"В", "шт"}, {"Г", "шт"}});
    int rowBoxes = 0;
    QString rowsShown, failedShown;
    bool modal = false;
    onBox = [&](QWidget*, const zavron::Box& box) {
        if (box.caption.isEmpty()) return record(box);
        ++rowBoxes;
        QDialog* d = progressDialog();
        if (!d) return zavron::Answer::Ok;
        modal = d->isVisible() && QApplication::activeModalWidget() == d;
        rowsShown = d->findChild<QLabel*>("Rows")->text();
        failedShown = d->findChild<QLabel*>("NotLoaded")->text();
        d->findChild<QCheckBox*>("HideRowErrors")->click();
        child<QPushButton>("B_Upload")->click(); // a second upload must not start
        return zavron::Answer::Ok;
    };
    child<QPushButton>("B_Upload")->click();

    EXPECT_EQ(rowBoxes, 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(rowsShown, "Обработано строк: 0 из 4");
    EXPECT_EQ(failedShown, "Не загружено строк: 0");
    EXPECT_EQ(goodsCount(), 2);
    EXPECT_EQ(progressDialog(), nullptr);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0], "Загрузка завершена. Загружено: 2, не загружено: 2");
    EXPECT_TRUE(reports[1].startsWith("Загружено строк: 2\nНе загружено строк: 2\n"))
        << reports[1].toStdString();
    EXPECT_TRUE(reports[1].contains("Строка 3: единицы измерения \"ящик\"")) << reports[1].toStdString();
}

TEST_F(UploadWindow, CancelStopsAfterTheCurrentRow) {
    prepare({{"Наименование", "Ед"}, {"А", "шт"}, {"Б", "шт"}, {"В", "шт"}});
    // Pressed as soon as the dialog takes its first messages.
    QTimer::singleShot(0, [this] {
        if (QDialog* d = progressDialog()) d->findChild<QPushButton*>("Cancel")->click();
    });
    child<QPushButton>("B_Upload")->click();
    EXPECT_EQ(goodsCount(), 1);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[0], "Загрузка прервана после строки 2: остановлена оператором");
    EXPECT_EQ(progressDialog(), nullptr);
}

// While a call waits on the server, the dialog says how long it has waited:
// here the row's insert waits for another connection's uncommitted record
// under the identifier the row draws. Once that connection gives way, the
// row loads and the line goes.
TEST_F(UploadWindow, DialogSaysHowLongTheServerHasNotAnswered) {
    prepare({{"Наименование", "Ед"}, {"А", "шт"}});
    fbkit::Database other;
    other.setDatabaseName(window->form().IBDatabase1.databaseName());
    for (const std::string& p : window->form().IBDatabase1.params())
        other.addParam(p);
    other.open();
    fbkit::Transaction holding(other);
    fbkit::Query q(other, holding);
    q.setSql("select GEN_ID(GEN_TGOODS_ID, 0) + 1 from RDB$DATABASE");
    q.open();
    const int next = q.field(0).asInteger();
    q.close();
    q.setSql("insert into TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY) values (?, 'чужой', "
             "'4600000000013', 1, 1)");
    q.setParams({next});
    q.open();

    QString shown;
    bool visible = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* d = progressDialog();
        QLabel* wait = d ? d->findChild<QLabel*>("Waiting") : nullptr;
        if (!wait || wait->text().isEmpty() || !shown.isEmpty()) return;
        shown = wait->text();
        visible = wait->isVisible();
        holding.rollback(); // the row's insert goes on
    });
    poll.start();
    // Should the line never come, the row is let go all the same.
    QTimer::singleShot(10000, &poll, [&] {
        if (holding.active()) holding.rollback();
    });
    child<QPushButton>("B_Upload")->click();
    poll.stop();
    if (holding.active()) holding.rollback();
    other.close();

    EXPECT_EQ(shown, "Нет ответа от сервера, 1 с");
    EXPECT_TRUE(visible);
    EXPECT_EQ(goodsCount(), 1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "Загрузка завершена");
}

// A row's error box carries the check box that switches the further row
// boxes off; the final box warns, counts in its own text, and saves the
// report as a text file.
TEST_F(UploadWindow, RowBoxSwitchesRowBoxesOffAndTheFinalBoxWarnsAndSaves) {
    prepare({{"Наименование", "Ед"}, {"А", "ящик"}, {"Б", "ящик"}, {"В", "шт"}, {"Г", "коробка"}});
    const QString saved = QString::fromStdString(dbDir.file("отчёт.txt"));
    QString suggested;
    ui::setSaveFileFunction([&](QWidget*, const QString& name) {
        suggested = name;
        return std::optional<QString>(saved);
    });
    int rowBoxes = 0;
    std::optional<zavron::Box> final;
    onBox = [&](QWidget*, const zavron::Box& box) -> zavron::Answer {
        if (!box.caption.isEmpty()) {
            ++rowBoxes;
            EXPECT_EQ(box.checkBoxText, "Больше не показывать ошибки по строкам");
            if (box.checked) *box.checked = true;
        } else if (!box.details.isEmpty()) {
            final = box;
            EXPECT_EQ(box.actions.size(), 1u);
            if (!box.actions.empty()) {
                EXPECT_EQ(box.actions[0].caption, "Сохранить отчёт…");
                box.actions[0].run();
            }
        } else {
            record(box);
        }
        return zavron::Answer::Ok;
    };
    child<QPushButton>("B_Upload")->click();
    ui::setSaveFileFunction({});

    EXPECT_EQ(rowBoxes, 1); // the second and third failed rows showed no box
    ASSERT_TRUE(final);
    EXPECT_EQ(final->text, "Загрузка завершена. Загружено: 1, не загружено: 3");
    EXPECT_EQ(final->style.icon, zavron::Icon::Warning);
    EXPECT_TRUE(final->details.contains("Строка 5: ")) << final->details.toStdString();
    EXPECT_EQ(suggested, "Отчёт о загрузке.txt");
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("Загрузка завершена. Загружено: 1, не загружено: 3\n\nЗагружено строк: 1\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Строка 5: ")) << text.toStdString();
}

// Everything loaded: no warning, no counts in the text.
TEST_F(UploadWindow, AFinalBoxWithEveryRowLoadedDoesNotWarn) {
    prepare({{"Наименование", "Ед"}, {"А", "шт"}});
    std::optional<zavron::Box> final;
    onBox = [&](QWidget*, const zavron::Box& box) {
        if (!box.details.isEmpty()) final = box;
        return record(box);
    };
    child<QPushButton>("B_Upload")->click();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->text, "Загрузка завершена");
    EXPECT_EQ(final->style.icon, zavron::Icon::None);
}

// ---------------------------------------------------------------------------
// The workbook dialog.

TEST_F(Window, WorkbookDialogOffersBooksThenTextThenAllAndKeepsTheFolder) {
    EXPECT_EQ(ui::openFileFilters(),
              (QStringList{"Книги (*.xlsx *.xlsm *.xls *.ods)", "Текст (*.csv *.txt)", "Все файлы (*)"}));
    zt::test::TempDir dir;
    const std::string book = dir.file("книга.xlsx");
    sheettest::writeGridXlsx(book, {{"Наименование"}});
    ui::setOpenFileFunction([&](QWidget*) { return std::optional<QString>(QString::fromStdString(book)); });
    open();
    auto* pick = child<QPushButton>("B_SelectFile");
    pick->setEnabled(true);
    pick->click();
    EXPECT_EQ(QDir(ui::lastFolder()), QDir(QString::fromStdString(dir.path())));
    // A new window starts there too (the folder is a setting).
    window.reset();
    EXPECT_EQ(QDir(ui::lastFolder()), QDir(QString::fromStdString(dir.path())));
}

// ---------------------------------------------------------------------------
// What the operator reads after an action, by a table.

struct TextCase {
    const char* label;
    std::function<void(TfrmMain&)> action;
    const char* expected; // the beginning of the first box shown
};

class WindowTexts : public Window, public ::testing::WithParamInterface<TextCase> {};

TEST_P(WindowTexts, ShowTheRussianText) {
    const TextCase& c = GetParam();
    open();
    errors.clear();
    notices.clear();
    c.action(*window);
    const QStringList shown = errors + notices;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.expected))) << shown[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Window, WindowTexts,
    ::testing::Values(
        TextCase{"ConnectToAMissingFile",
                 [](TfrmMain& t) {
                     t.findChild<QLineEdit*>("E_DB")->setText("/nonexistent/folder/store.fdb");
                     t.findChild<QPushButton*>("btnDBParam")->click();
                 },
                 "Файл базы данных не найден или не открывается."},
        TextCase{
            "PreviewWithoutADefaultWarranty",
            [](TfrmMain& t) { t.findChild<QPushButton*>("B_Preview")->click(); },
            "Не указан гарантийный срок по-умолчанию. Заполните хоть одну строку в справочнике Гарантии в "
            "ZAVRON"},
        TextCase{"PreviewWithoutANameColumn",
                 [](TfrmMain& t) {
                     static zt::test::TempDir dir;
                     const std::string book = dir.file("книга.xlsx");
                     sheettest::writeGridXlsx(book, {{"Наименование"}, {"Чай"}});
                     t.findChild<QLineEdit*>("E_File")->setText(QString::fromStdString(book));
                     t.view().CB_Spr_Warranty().addItem("12 мес");
                     t.view().CB_Spr_Warranty().setCurrentIndex(0);
                     t.findChild<QPushButton*>("B_Preview")->click();
                 },
                 "Не выбрана колонка с названием товара"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The settings prefill as the window shows it.

struct PrefillCase {
    const char* label;
    const char* ini; // nullptr: no settings file
    const char* shown;
    const char* error; // "" when none
};

class Prefill : public Window, public ::testing::WithParamInterface<PrefillCase> {};

TEST_P(Prefill, ShowsInTheConnectionField) {
    const PrefillCase& c = GetParam();
    if (c.ini) settings.writeFile(c.ini);
    TfrmMain& w = open();
    EXPECT_EQ(child<QLineEdit>("E_DB")->text(), QString::fromUtf8(c.shown));
    if (*c.error)
        EXPECT_EQ(errors, QStringList{c.error});
    else
        EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    // Whatever the settings held, the window is built and works.
    EXPECT_FALSE(child<QWidget>("B_SelectFile")->isEnabled());
    EXPECT_EQ(w.view().edPAss().text(), "plumtiger");
}

INSTANTIATE_TEST_SUITE_P(
    Window, Prefill,
    ::testing::Values(PrefillCase{"NoSettings", nullptr, "", ""},
                      PrefillCase{"HostAndPath", "[Connect]\nHost=srv\nPath=D:\\\\base\\\\store.fdb\n",
                                  "srv:D:\\base\\store.fdb", ""},
                      PrefillCase{"PortNotText",
                                  "[Connect]\nHost=srv\nPath=D:\\\\base\\\\store.fdb\nPort=30,50\n",
                                  "srv:D:\\base\\store.fdb", "Invalid data type for 'Port'"},
                      PrefillCase{"HostNotText", "[Connect]\nHost=a,b\nPath=/data/store.fdb\n", "",
                                  "Invalid data type for 'Host'"},
                      PrefillCase{"DefaultPasswordNotText",
                                  "[Connect]\nHost=srv\nPath=/data/store.fdb\nDefaultPassword=a,b\n",
                                  "srv:/data/store.fdb", "Invalid data type for 'DefaultPassword'"}),
    [](const auto& info) { return std::string(info.param.label); });

// "Быстрая загрузка" beside the upload button: its state is kept in the
// settings and read back by the next window; ticked, the upload writes in
// batches with the same outcome.
TEST_F(UploadWindow, FastUploadIsKeptInTheSettings) {
    prepare({{"Наименование", "Ед"}, {"А", "шт"}, {"Б", "шт"}, {"В", "ящик"}});
    auto* fast = child<QCheckBox>("CB_FastUpload");
    ASSERT_NE(fast, nullptr);
    EXPECT_FALSE(fast->isChecked());
    EXPECT_EQ(window->form().uploadOptions.batchRows, 0);
    fast->click();
    EXPECT_EQ(window->form().uploadOptions.batchRows, 1000);
    EXPECT_TRUE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2")
                    .value("catloader/FastUpload")
                    .toBool());
    child<QPushButton>("B_Upload")->click();
    EXPECT_EQ(goodsCount(), 2);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports[1].startsWith("Загружено строк: 2\nНе загружено строк: 1\n"))
        << reports[1].toStdString();
    fast->click();
    EXPECT_EQ(window->form().uploadOptions.batchRows, 0);
}

// "Проверить загрузку": the rows in a table with the counts on top, filtered
// by action and sorted, saved as an xlsx workbook that our own reader opens;
// nothing is written.
TEST_F(UploadWindow, ReviewShowsFiltersSortsAndSavesTheRows) {
    prepare({{"Наименование", "Ед"}, {"А", "шт"}, {"Б", "ящик"}, {"В", "шт"}});
    const std::string saved = dbDir.file("review.xlsx");
    ui::setSaveFileFunction(
        [&](QWidget*, const QString&) { return std::optional<QString>(QString::fromStdString(saved)); });
    child<QPushButton>("B_Review")->click();
    EXPECT_EQ(goodsCount(), 0);
    EXPECT_TRUE(reports.isEmpty());
    auto* dialog = window->findChild<QDialog*>("ReviewDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QLabel*>("ReviewCounts")
                    ->text()
                    .startsWith("Добавить: 2    Обновить: 0    Без изменений: 0    Не загружать: 1"));
    auto* table = dialog->findChild<QTableWidget*>("ReviewTable");
    ASSERT_EQ(table->rowCount(), 3);
    table->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(table->item(0, 0)->text(), "4");
    // Only the row not loaded; sorting again keeps the filter on the right row.
    dialog->findChild<QComboBox*>("ReviewFilter")->setCurrentIndex(4);
    table->sortByColumn(0, Qt::AscendingOrder);
    QStringList visible;
    for (int r = 0; r < table->rowCount(); ++r)
        if (!table->isRowHidden(r)) visible << table->item(r, 0)->text() + " " + table->item(r, 1)->text();
    EXPECT_EQ(visible, QStringList{"3 не загружать"});

    dialog->findChild<QPushButton*>("ReviewSave")->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    const sheet::Workbook book = sheet::Workbook::open(saved);
    const sheet::Regional regional;
    EXPECT_EQ(sheet::cellText(book.cell(1, 1), regional), "Строка");
    EXPECT_EQ(sheet::cellText(book.cell(1, 12), regional), "Подробности");
    EXPECT_EQ(book.cell(3, 1).number, 3);
    EXPECT_EQ(sheet::cellText(book.cell(3, 2), regional), "не загружать");
    EXPECT_EQ(sheet::cellText(book.cell(3, 12), regional), "единицы измерения \"ящик\" нет в справочнике");
    EXPECT_EQ(sheet::cellText(book.cell(4, 3), regional), "будет создан");
    ui::setSaveFileFunction({});
}

// Pressing "Загрузить товары" when goods items hold workbook barcodes asks
// first, with "Нет" the default; "Нет" writes nothing, "Да" goes on.
TEST_F(UploadWindow, HeldBarcodesAreAskedAboutFirst) {
    prepare({{"Наименование", "Ед", "Штрихкод"}, {"А", "шт", "4600000000013"}, {"Б", "шт", "4601111111116"}});
    window->form().state().columns.set(Field::Barcode, 3);
    {
        fbkit::Transaction tr(window->form().IBDatabase1);
        fbkit::Query q(window->form().IBDatabase1, tr);
        q.setSql("insert into TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY) values (100, 'Старый', "
                 "'4600000000013', 1, 1)");
        q.open();
        tr.commit();
    }
    QStringList asked;
    zavron::Answer answer = zavron::Answer::No;
    onBox = [&](QWidget*, const zavron::Box& box) {
        if (box.style != zavron::style::QuestionYesNo) return record(box);
        asked << box.text;
        EXPECT_EQ(box.defaultButton, zavron::Answer::No);
        return answer;
    };
    child<QPushButton>("B_Upload")->click();
    EXPECT_EQ(asked, QStringList{heldBarcodesQuestion(1)});
    EXPECT_EQ(goodsCount(), 1);
    EXPECT_TRUE(reports.isEmpty());
    answer = zavron::Answer::Yes;
    child<QPushButton>("B_Upload")->click();
    EXPECT_EQ(goodsCount(), 3);

    // With "Обновлять существующие товары" (kept in the settings) nothing is
    // asked: the held row updates its item.
    auto* update = child<QCheckBox>("CB_UpdateExisting");
    EXPECT_FALSE(update->isChecked());
    update->click();
    EXPECT_TRUE(window->form().uploadOptions.updateExisting);
    EXPECT_TRUE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2")
                    .value("catloader/UpdateExisting")
                    .toBool());
    asked.clear();
    child<QPushButton>("B_Upload")->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(goodsCount(), 3);
}

// Renders the main window offscreen after running its own handlers as an
// operator would: connect to a database, pick a workbook, choose the columns,
// list the reference values from the file and check the data. Saves the
// window as a PNG image.
//
//   catloader_screenshot <output.png> <database> <workbook>

#include "UMain.h"
#include "zui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

void click(QWidget& window, const char* name) {
    auto* b = window.findChild<QPushButton*>(name);
    if (!b) {
        err() << "no button " << name << "\n";
        std::exit(1);
    }
    b->click();
    QApplication::processEvents();
}

// Picks an item of a chooser as the operator does: the window runs the
// chooser's change handler.
void choose(QWidget& window, const char* name, const QString& item) {
    auto* c = window.findChild<QComboBox*>(name);
    const int i = c ? c->findText(item) : -1;
    if (i < 0) {
        err() << name << " does not offer " << item << "\n";
        std::exit(1);
    }
    c->setCurrentIndex(i);
    QMetaObject::invokeMethod(c, "activated", Q_ARG(int, i));
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: catloader_screenshot <output.png> <database> <workbook>\n");
        return 2;
    }
    // Empty settings, so no connection string of this machine shows up.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // Every box is printed instead of shown; any box means the picture would
    // not show a working import, so the tool fails.
    bool boxShown = false;
    zavron::setBoxFunction([&](QWidget*, const zavron::Box& box) {
        err() << "[" << box.caption << "] " << box.text << "\n";
        boxShown = true;
        return zavron::Answer::Cancel;
    });
    const QString workbook = QString::fromLocal8Bit(argv[3]);
    catloader::ui::setOpenFileFunction([&](QWidget*) { return std::optional<QString>(workbook); });

    catloader::TfrmMain window;
    window.show();
    QApplication::processEvents();
    window.view().E_DB().setText(QString::fromLocal8Bit(argv[2]));
    click(window, "btnDBParam");
    click(window, "B_SelectFile");
    choose(window, "CB_naim", "Наименование");
    choose(window, "CB_barcode", "Штрихкод");
    choose(window, "CB_izm", "Ед. изм.");
    choose(window, "CB_warranty", "Гарантия");
    choose(window, "CB_SKU", "Артикул");
    choose(window, "CB_Comment", "Примечание");
    choose(window, "CB_group", "Группа");
    click(window, "B_IzmFromFile");
    click(window, "B_WarrantyFromFile");
    click(window, "B_FromFile");
    // The lists replaced the defaults' choices: the operator picks the defaults.
    choose(window, "CB_Spr_Izm", "шт");
    choose(window, "CB_Spr_Warranty", "12 мес");
    choose(window, "CB_SprGroup", "Инструмент");
    click(window, "B_Preview");
    if (boxShown) return 1;

    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!window.grab().save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

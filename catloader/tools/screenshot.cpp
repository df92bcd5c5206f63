// Renders the main window offscreen, in the state it has after a workbook was
// chosen and checked, and saves it as a PNG image.
//
//   catloader_screenshot <output.png>

#include "UMain.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: catloader_screenshot <output.png>\n");
        return 2;
    }
    // Empty settings, so no connection string of this machine shows up.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    catloader::ui::setErrorBoxFunction(
        [](QWidget*, const QString& text) { QTextStream(stderr) << text << "\n"; });

    catloader::TfrmMain window;
    catloader::MainView& v = window.view();
    v.E_DB().setText("srv:D:\\base\\store.fdb");
    v.E_File().setText("/home/operator/catalogue.xlsx");
    v.B_SelectFile().setEnabled(true);

    const QStringList headers = {"Наименование", "Штрихкод",   "Ед. изм.", "Гарантия",
                                 "Артикул",      "Примечание", "Группа"};
    const std::vector<catloader::ChooserView*> columns = {&v.CB_naim(),     &v.CB_barcode(), &v.CB_izm(),
                                                          &v.CB_warranty(), &v.CB_SKU(),     &v.CB_Comment(),
                                                          &v.CB_group()};
    for (size_t i = 0; i < columns.size(); ++i) {
        for (const QString& h : headers)
            columns[i]->addItem(h);
        if (i > 0) columns[i]->addItem("Нет данных");
        columns[i]->setCurrentIndex(int(i));
        columns[i]->setTag(int(i) + 1);
    }
    for (const char* unit : {"шт", "кг", "м", "упак"}) {
        v.CB_Spr_Izm().addItem(unit);
        v.LB_Izm().addItem(unit);
    }
    v.CB_Spr_Izm().setCurrentIndex(0);
    for (const char* w : {"Нет", "6 мес.", "12 мес."}) {
        v.CB_Spr_Warranty().addItem(w);
        v.LB_Warranty().addItem(w);
    }
    v.CB_Spr_Warranty().setCurrentIndex(0);
    for (const char* g : {"Инструмент", "Крепёж", "Электрика"}) {
        v.CB_SprGroup().addItem(g);
        v.LB_Group().addItem(g);
    }
    v.CB_SprGroup().setCurrentIndex(1);
    v.GroupBox1().setVisible(true);
    v.GroupBox2().setVisible(true);
    v.GroupBox5().setVisible(true);
    v.Label10().setVisible(true);

    const QStringList rows[] = {
        headers,
        {"Дрель ударная ДУ-650", "4601234567893", "шт", "12 мес.", "ДУ-650", "", "Инструмент"},
        {"Саморез 4,2x75 (200 шт.)", "4600000000015", "упак", "Нет", "СМ-4275", "оцинкованный", "Крепёж"},
        {"Кабель ВВГ 3x2,5", "", "м", "Нет", "ВВГ325", "продаётся метражом", "Электрика"},
        {"Удлинитель 5 м", "0004607001", "шт", "6 мес.", "У-5", "", "Электрика"},
    };
    for (int r = 0; r < int(std::size(rows)); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            v.SG_preview().setCell(c, r, rows[r][c]);

    window.show();
    QApplication::processEvents();
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!window.grab().save(out, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// The round trips a goods upload costs per row over a link with a delay,
// counted by the delaying proxy of the test support in front of a loopback
// server: row by row at most 3 per row, in batches at most 0.05 per row. The
// rows' part is what a longer workbook costs more than a shorter one, so the
// connection's and the upload's fixed steps do not count.

#include "GoodsFixture.h"
#include "SheetFiles.h"
#include "SlowLink.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "sheet/ColumnMap.h"

#include <gtest/gtest.h>

using namespace catloader;

namespace {

struct RoundTrips : ::testing::Test {
    zt::test::LoopbackServer server{"rt-pw"};
    zt::test::SlowLink link{server.port(), 2};
    zt::test::TempDir dir;
    MemoryView view;
    Form form{view};
    int uploads = 0;

    void SetUp() override {
        view.e_DB.value = QString::fromStdString(
            link.connectionString(server.createStoreDb("rt.fdb", zt::test::GoodsReferences)));
        view.e_PAss.value = "rt-pw";
        form.btnDBParamClick();
        ASSERT_TRUE(form.IBDatabase1.connected());
        zt::test::chooseDefaultUnitAndWarranty(view);
    }

    // Every column; every other row with a barcode of its own, the others
    // left to the database. Returns the round trips of its upload.
    long upload(int rows, int batch) {
        const std::string path = dir.file("goods" + std::to_string(++uploads) + ".xlsx");
        sheettest::Grid g{{"Наименование", "Штрихкод", "Ед", "Гарантия", "Артикул", "Коментарий", "Группа"}};
        for (int i = 0; i < rows; ++i) {
            char barcode[32];
            std::snprintf(barcode, sizeof barcode, "46%02d%09d", uploads, i);
            g.push_back({"Товар " + std::to_string(i), i % 2 ? sheettest::Cell(barcode) : sheettest::Cell(),
                         i % 3 ? "шт" : "кг", i % 4 ? "Без гарантии" : "12 мес", "A-" + std::to_string(i),
                         "комментарий " + std::to_string(i), "Инструмент"});
        }
        sheettest::writeGridXlsx(path, g);
        view.e_File.value = QString::fromStdString(path);
        zt::test::fieldsInOrder(form, 7);
        form.uploadOptions.batchRows = batch;
        view.shown.clear();
        const long before = link.roundTrips();
        runHandler(view, [&] { form.B_UploadClick(); });
        const long trips = link.roundTrips() - before;
        EXPECT_EQ(form.lastUpload().loaded, rows) << form.lastUpload().details().toStdString();
        EXPECT_TRUE(form.lastUpload().notLoaded.empty());
        return trips;
    }
};

} // namespace

TEST_F(RoundTrips, AtMostThreePerRowRowByRow) {
    const long one = upload(1, 0);
    const long more = upload(31, 0);
    const double perRow = double(more - one) / 30;
    EXPECT_LE(perRow, 3.0) << one << " round trips for one row, " << more << " for 31";
    EXPECT_GT(perRow, 0.0); // the proxy counted the rows at all
}

// Batches of 100: the baseline is one whole batch, so that the blocks'
// statements prepared once per upload count in both runs.
TEST_F(RoundTrips, AtMostOneInTwentyRowsInBatches) {
    const long one = upload(100, 100);
    const long more = upload(300, 100);
    const double perRow = double(more - one) / 200;
    EXPECT_LE(perRow, 0.05) << one << " round trips for one batch, " << more << " for three";
    EXPECT_GT(more, one);
}

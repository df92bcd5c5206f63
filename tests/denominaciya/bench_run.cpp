// How long one denomination run takes (the window is frozen meanwhile):
// a store database with N rows in each of the four money tables, divided by 10
// over the embedded engine.
//   denominaciya_bench [N]    (default 100000)

#include "Amounts.h"
#include "Settings.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace denominaciya;

// Builds one store database and times three division runs on it in a row; each run divides the
// amounts the previous one left, so all three do the same work.
int main(int argc, char** argv) {
    // atoi gives 0 for a non-numeric argument, and then the WHILE loop inserts nothing.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    zt::test::PrivateSettings settings;
    zt::test::TempDir dir;
    const std::string n = std::to_string(rows);
    const std::string fill =
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
        "  WHILE (I <= " +
        n +
        ") DO BEGIN\n"
        "    INSERT INTO TGOODS (FID, FGOODSNAME, FPRICE) VALUES (:I, 'goods', :I * 1.25);\n"
        "    INSERT INTO TSTORE (FID, FGOODS, FQUANT, FPURCH, FRETAIL) VALUES (:I, :I, 1, :I * 1.1, :I * "
        "1.3);\n"
        "    INSERT INTO TDOCUMTITLES (FID, FSUMM, FRECEIVED) VALUES (:I, :I * 10.5, :I * 10);\n"
        "    INSERT INTO TDOCUMCONTENT (FID, FDOC, FGOODS, FQUANT, FPURCH, FDIFF, FRETAIL)\n"
        "      VALUES (:I, :I, :I, 1, :I * 1.1, :I * 0.2, :I * 1.3);\n"
        "    I = I + 1;\n"
        "  END\n"
        "END^\n"
        "SET TERM ; ^\n";
    const std::string path = zt::test::createStoreDb(dir.file("store.fdb"), fill);

    MemoryView view;
    view.connection = QString::fromStdString(path);
    Form form(view);
    for (int run = 1; run <= 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        runHandler(view, [&] { form.btnRunClick(); });
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Any error stops the benchmark with exit code 1 rather than timing later runs.
        if (!view.errors.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(view.errors.join("\n")));
            return 1;
        }
        // Rows per second counts all four tables: 100000 rows in 2 s gives 4 * 100000 / 2 =
        // 200000.
        std::printf("run %d: %d rows x 4 tables (8 columns) divided in %.2f s (%.0f rows/s)\n", run, rows, s,
                    4.0 * rows / s);
    }
    return 0;
}

#pragma once

// The denomination tool's main window without its widgets: the database
// components that live as long as the window, and the run.

#include "MainView.h"

#include "fbkit/Database.h"
#include "zsettings/ConnectSettings.h"
#include "zui/Handler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace denominaciya {

// This tool writes any port that is set into the connection string, the
// server's default 3050 included.
inline constexpr zavron::PortRule kPortRule = zavron::PortRule::Always;

// The four statements in the order they run; the divisor is the parameter :zero.
inline constexpr std::array<const char*, 4> kStatements = {
    "update TDOCUMCONTENT set FPURCH=FPURCH/:zero,FDIFF=FDIFF/:zero,FRETAIL=FRETAIL/:zero",
    "update TGOODS set FPRICE=FPRICE/:zero",
    "update TSTORE set FPURCH=FPURCH/:zero,FRETAIL=FRETAIL/:zero",
    "update TDOCUMTITLES set FSUMM=FSUMM/:zero,FRECEIVED=FRECEIVED/:zero",
};

// The money columns of each statement's table, in the statements' order: the
// amounts the zero count looks at.
struct AmountColumns {
    const char* table;
    std::vector<const char*> columns;
};
inline const std::array<AmountColumns, 4> kAmountColumns = {{
    {"TDOCUMCONTENT", {"FPURCH", "FDIFF", "FRETAIL"}},
    {"TGOODS", {"FPRICE"}},
    {"TSTORE", {"FPURCH", "FRETAIL"}},
    {"TDOCUMTITLES", {"FSUMM", "FRECEIVED"}},
}};

// What a division would do to the amounts, counted before it runs.
struct ZeroCount {
    std::int64_t nonZero = 0; // amounts that are not 0 (nulls left out)
    std::int64_t zeroed = 0;  // of those, the ones whose quotient is stored as 0
};

class Form {
public:
    // Loads the client library (fbkit::ClientLibraryMissing when it cannot).
    explicit Form(MainView& view);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    fbkit::Database IBDatabase1;
    fbkit::Transaction IBTransaction1{IBDatabase1};
    fbkit::Query IBSQL1{IBDatabase1, IBTransaction1};

    // The run: checks the divisor, reads the settings, connects anew as
    // SYSDBA, counts the amounts the division would turn into 0, asks for
    // confirmation and divides every money amount by the divisor in one
    // transaction. Errors are raised (see runHandler). A "No" closes the
    // connection.
    void btnRunClick();

    // Counts, on IBTransaction1 (started when it is not active), the amounts
    // the statements would turn into 0 with `divisor` (plain digits and ".").
    // The server computes each quotient in the statements' own expression and
    // stores it at the column's four places, so the count asks it the same.
    ZeroCount countZeroed(const std::string& divisor);

private:
    void divideAll(const std::string& divisor);
    MainView& view_;
};

// Runs one handler as the window does: an error that the handler does not
// catch ends it and is shown in the default error box.
inline void runHandler(MainView& view, const std::function<void()>& handler) {
    zavron::runHandler(handler, [&view](const QString& text) { view.showError(text); });
}

} // namespace denominaciya

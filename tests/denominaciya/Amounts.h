#pragma once

// Store databases with known money amounts, and a reader of all of them.

#include "fbkit/Database.h"

#include <QString>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace zt::test {

// Two rows per money table; nulls, a zero, a negative amount and an amount
// whose tenth needs rounding to four places. FQUANT is no money and must stay.
inline const std::string kAmountsSql = R"(
INSERT INTO TUNITS (FID, FUNITNAME) VALUES (1, 'pcs');
INSERT INTO TGOODS (FID, FGOODSNAME, FUNIT, FPRICE) VALUES (1, 'Tea', 1, 99.99);
INSERT INTO TGOODS (FID, FGOODSNAME, FUNIT, FPRICE) VALUES (2, 'Sugar', 1, NULL);
INSERT INTO TSTORE (FID, FGOODS, FQUANT, FPURCH, FRETAIL) VALUES (1, 1, 5, 50, 75.5);
INSERT INTO TSTORE (FID, FGOODS, FQUANT, FPURCH, FRETAIL) VALUES (2, 2, 1, NULL, 0);
INSERT INTO TDOCUMTITLES (FID, FSUMM, FRECEIVED) VALUES (1, 1000, NULL);
INSERT INTO TDOCUMTITLES (FID, FSUMM, FRECEIVED) VALUES (2, 55.5, 12.3456);
INSERT INTO TDOCUMCONTENT (FID, FDOC, FGOODS, FQUANT, FPURCH, FDIFF, FRETAIL) VALUES (1, 1, 1, 2, 10, 2.5, 12.5);
INSERT INTO TDOCUMCONTENT (FID, FDOC, FGOODS, FQUANT, FPURCH, FDIFF, FRETAIL) VALUES (2, 2, 2, 1, -30, NULL, 1234567.8);
)";

using Amounts = std::vector<std::string>;

// Every amount of the eight columns (and the quantities), row by row.
inline const Amounts kOriginal = {
    "TDOCUMCONTENT 1: 10.0000 2.5000 12.5000 2.000",
    "TDOCUMCONTENT 2: -30.0000 null 1234567.8000 1.000",
    "TGOODS 1: 99.9900",
    "TGOODS 2: null",
    "TSTORE 1: 50.0000 75.5000 5.000",
    "TSTORE 2: null 0.0000 1.000",
    "TDOCUMTITLES 1: 1000.0000 null",
    "TDOCUMTITLES 2: 55.5000 12.3456",
};
inline const Amounts kTenth = {
    "TDOCUMCONTENT 1: 1.0000 0.2500 1.2500 2.000",
    "TDOCUMCONTENT 2: -3.0000 null 123456.7800 1.000",
    "TGOODS 1: 9.9990",
    "TGOODS 2: null",
    "TSTORE 1: 5.0000 7.5500 5.000",
    "TSTORE 2: null 0.0000 1.000",
    "TDOCUMTITLES 1: 100.0000 null",
    "TDOCUMTITLES 2: 5.5500 1.2346",
};
inline const Amounts kHundredth = {
    "TDOCUMCONTENT 1: 0.1000 0.0250 0.1250 2.000",
    "TDOCUMCONTENT 2: -0.3000 null 12345.6780 1.000",
    "TGOODS 1: 0.9999",
    "TGOODS 2: null",
    "TSTORE 1: 0.5000 0.7550 5.000",
    "TSTORE 2: null 0.0000 1.000",
    "TDOCUMTITLES 1: 10.0000 null",
    "TDOCUMTITLES 2: 0.5550 0.1235",
};

// Reads the amounts over a connection of its own, so only committed changes show.
inline Amounts readAmounts(const std::string& connectionString, const std::string& password = "any") {
    fbkit::Database db;
    db.setDatabaseName(connectionString);
    db.addParam("user_name=SYSDBA");
    db.addParam("password=" + password);
    db.open();
    fbkit::Transaction tr(db);
    fbkit::Query q(db, tr);
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"TDOCUMCONTENT", "FPURCH, FDIFF, FRETAIL, FQUANT"},
        {"TGOODS", "FPRICE"},
        {"TSTORE", "FPURCH, FRETAIL, FQUANT"},
        {"TDOCUMTITLES", "FSUMM, FRECEIVED"},
    };
    Amounts out;
    for (const auto& [table, columns] : tables) {
        q.setSql("select FID, " + columns + " from " + table + " order by FID");
        for (q.open(); !q.eof(); q.next()) {
            std::string line = table + " " + q.field(0).asString() + ":";
            for (int i = 1; i < q.fieldCount(); ++i)
                line += " " + (q.field(i).isNull() ? std::string("null") : q.field(i).asString());
            out.push_back(line);
        }
    }
    tr.commit();
    db.close();
    return out;
}

} // namespace zt::test

#pragma once

// Every statement text of the import tool, in one place.
//
// Rules for values: a value that comes from outside (a workbook cell, the
// text of a chooser or label) is never spliced into a statement; it is passed
// as a statement parameter ("?"), so quotes and other characters reach the
// column exactly as they are. Identifiers and counts are passed as whole
// numbers, a missing goods group as null.

#include "fbkit/Database.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace catloader::sql {

// Default lists.
inline constexpr const char* SelectUnitNames = "select FUNITNAME from TUNITS";
inline constexpr const char* SelectWarrantyNames = "select FWARRANTYNAME from TWARRANTY";

// Existence of a reference value (followed by the name).
inline constexpr const char* CountUnitsByName = "select COUNT(FID) from TUNITS where FUNITNAME=";
inline constexpr const char* CountWarrantiesByName = "select COUNT(FID) from TWarranty where FWarrantyNAME=";
inline constexpr const char* CountGroupsByName = "select COUNT(FID) from TGOODSGROOP where FGROUPNAME=";

// Identifiers drawn from the generators.
inline constexpr const char* NextUnitId = "SELECT GEN_ID(GEN_TUNITS_ID, 1) FROM RDB$DATABASE";
inline constexpr const char* NextWarrantyId = "SELECT GEN_ID(GEN_TWARRANTY_ID, 1) FROM RDB$DATABASE";
inline constexpr const char* NextGroupId = "SELECT GEN_ID(GEN_TGOODSGROOP_ID, 1) FROM RDB$DATABASE";
inline constexpr const char* NextGoodsId = "SELECT GEN_ID(GEN_TGOODS_ID, 1) FROM RDB$DATABASE";
inline constexpr const char* CurrentGoodsId = "SELECT GEN_ID(GEN_TGOODS_ID, 0) FROM RDB$DATABASE";
inline constexpr const char* SetGoodsGenerator = "SET GENERATOR GEN_TGOODS_ID TO ";

// Reference inserts (followed by the identifier and the name).
inline constexpr const char* InsertUnit = "insert into TUNITS (FID, FUNITNAME) values";
inline constexpr const char* InsertWarranty = "insert into TWARRANTY (FID, FWARRANTYNAME) values";
inline constexpr const char* InsertGroup = "insert into Tgoodsgroop (FID, FGroupNAME, fstate) values";
// Their endings: the name closes the values of units and warranty periods; a
// new group's state starts at 0.
inline constexpr const char* InsertReferenceEnding = ")";
inline constexpr const char* InsertGroupEnding = ",0)";

// Lookups of the goods upload (followed by the name or barcode).
inline constexpr const char* UnitIdByName = "select FID from TUNITS where FUNITNAME=";
inline constexpr const char* WarrantyIdByName = "select FID from TWARRANTY where FWARRANTYNAME=";
inline constexpr const char* GoodsByBarcode = "select FBARCODE from TGOODS where FBARCODE=";
inline constexpr const char* GroupIdByName = "select FID from TGOODSgroop where FGroupNAME=";

inline constexpr const char* InsertGoods =
    "insert into TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, "
    "FCOMMENT, FPRINT, FIDPARENT, FIDSPECGROOP) values";

// The character set of the goods names (the goods texts share it).
inline constexpr const char* GoodsNameCharset =
    "select cs.RDB$CHARACTER_SET_NAME from RDB$RELATION_FIELDS rf "
    "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    "join RDB$CHARACTER_SETS cs on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
    "where rf.RDB$RELATION_NAME = 'TGOODS' and rf.RDB$FIELD_NAME = 'FGOODSNAME'";

// The barcode procedure and its parameters.
inline constexpr const char* BarcodeProcedure = "PGOODS_CREATE_EAN13";

// A statement text with the values it takes as parameters.
struct Statement {
    std::string text;
    std::vector<fbkit::Value> params;
};

inline fbkit::Value text(const QString& s) {
    return fbkit::Value(s.toStdString());
}

// "<fixed part>?" with the name as its parameter: the existence queries and
// the lookups by name or barcode.
inline Statement byName(const char* fixedPart, const QString& name) {
    return {std::string(fixedPart) + "?", {text(name)}};
}

// A reference insert: "<fixed part> (?,?" and the table's ending (")" for
// units and warranty periods, ",0)" for groups, whose state starts at 0).
inline Statement insertReference(const char* fixedPart, const char* ending, int id, const QString& name) {
    return {std::string(fixedPart) + " (?,?" + ending, {id, text(name)}};
}

// "SET GENERATOR GEN_TGOODS_ID TO <n>": a DDL statement takes no parameter,
// and the value is a number the tool computed itself.
inline Statement setGoodsGenerator(long long value) {
    return {std::string(SetGoodsGenerator) + std::to_string(value), {}};
}

// One goods record.
struct GoodsRecord {
    int id = 0;
    QString name;
    QString barcode;
    int unitId = 0;
    int warrantyId = 0;
    QString article;
    QString comment;
    int groupId = 0;   // 0: no group, written as null
    QString specGroup; // the special group, as the label holds it
};

inline Statement insertGoods(const GoodsRecord& g) {
    return {std::string(InsertGoods) + " (?,?,?,?,?,?,?,1,?,?)",
            {g.id, text(g.name), text(g.barcode), g.unitId, g.warrantyId, text(g.article), text(g.comment),
             g.groupId == 0 ? fbkit::Value() : fbkit::Value(g.groupId), text(g.specGroup)}};
}

// The goods writers' blocks. A row's identifier is drawn inside the row's own
// statement, as the row is written: GEN_ID(GEN_TGOODS_ID, 1 + skipped), where
// `skipped` counts the rows just before it that spent an identifier without
// being written (a reference value missing, a cell unreadable), so that the
// generator moves exactly as when every row draws one. The workbook's barcode
// (null when the database is to make one) is used unless a goods item holds
// it; a new one is made by PGOODS_CREATE_EAN13 for the row's own identifier,
// in the same statement, so that what the procedure writes is committed with
// the row. Every block gives back the identifier and whether the barcode was
// made (1) or taken from the workbook (0).
//
// The row's steps: as few statements as they can be, for the server runs
// each of them for every row.
inline std::string goodsRowSteps(const std::string& indent, const std::string& id,
                                 const std::string& offered) {
    return indent + "ID = " + id + ";\n" + indent + "BARCODE = " + offered + ";\n" + indent +
           "IF (BARCODE IS NULL OR EXISTS (SELECT FBARCODE FROM TGOODS WHERE FBARCODE = :" + offered +
           ")) THEN\n" + indent + "BEGIN\n" + indent + "  MADE = 1;\n" + indent +
           "  EXECUTE PROCEDURE PGOODS_CREATE_EAN13('2', :ID) RETURNING_VALUES :BARCODE;\n" + indent +
           "END\n";
}

// One row; GIVEN, when not null, is an identifier already drawn for the row.
// Parameters: SKIP, GIVEN, NAME, OFFERED, UNIT, WARRANTY, ARTICLE, CMT,
// PARENT, SGROUP, PRICE (null: the row gives no price). The price is passed as
// a decimal text already rounded to the column's four decimals.
// Result: ID, MADE.
inline const std::string WriteGoodsRow =
    "EXECUTE BLOCK (SKIP INTEGER = ?, GIVEN INTEGER = ?, NAME VARCHAR(250) = ?, OFFERED VARCHAR(30) = ?, "
    "UNIT INTEGER = ?, WARRANTY INTEGER = ?, ARTICLE VARCHAR(30) = ?, CMT VARCHAR(500) = ?, PARENT INTEGER = "
    "?, "
    "SGROUP VARCHAR(100) = ?, PRICE NUMERIC(15,4) = ?)\n"
    "RETURNS (ID INTEGER, MADE INTEGER)\n"
    "AS\n"
    "DECLARE BARCODE VARCHAR(30);\n"
    "BEGIN\n"
    "  MADE = 0;\n" +
    goodsRowSteps("  ", "COALESCE(GIVEN, GEN_ID(GEN_TGOODS_ID, 1 + SKIP))", "OFFERED") +
    "  INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, FPRINT, "
    "FIDPARENT, "
    "FIDSPECGROOP, FPRICE)\n"
    "    VALUES (:ID, :NAME, :BARCODE, :UNIT, :WARRANTY, :ARTICLE, :CMT, 1, :PARENT, :SGROUP, :PRICE);\n"
    "  SUSPEND;\n"
    "END";

// Whether a goods item has the identifier (parameter): the check, on a new
// connection, of a row whose commit was not confirmed.
inline constexpr const char* GoodsWithId = "SELECT 1 FROM TGOODS WHERE FID = ?";

// Identifiers spent by the last rows, which no later row draws (parameter: how many).
inline constexpr const char* SpendGoodsIds =
    "SELECT GEN_ID(GEN_TGOODS_ID, CAST(? AS INTEGER)) FROM RDB$DATABASE";

// Many rows in one block, each in a sub-block of its own whose error undoes
// that row alone. The block gives back one result row: MADE and FAILED, one
// bit per goods row (bit 0 the first: its barcode was made; the server
// refused it), then ID1 ... IDn, each row's identifier (null when the draw
// itself failed). One result row rather than one per goods row: the server
// then stops and starts the block once, not for every row.
// Parameters: SGROUP, then per row S<i>, N<i>, O<i>, U<i>, W<i>, A<i>, C<i>, P<i>,
// R<i> as SKIP, NAME, OFFERED, UNIT, WARRANTY, ARTICLE, CMT, PARENT, PRICE above.
inline constexpr int GoodsBlockRowParams = 9;
inline constexpr int GoodsBlockMaxRows = 62; // the bits of a BIGINT, less its sign
inline std::string writeGoodsRows(int rows) {
    std::string params = "SGROUP VARCHAR(100) = ?", ids, barcodes, body;
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        const std::string bit = std::to_string(std::int64_t(1) << (i - 1));
        params += ", S" + n + " INTEGER = ?, N" + n + " VARCHAR(250) = ?, O" + n + " VARCHAR(30) = ?, U" + n +
                  " INTEGER = ?, W" + n + " INTEGER = ?, A" + n + " VARCHAR(30) = ?, C" + n +
                  " VARCHAR(500) = ?, P" + n + " INTEGER = ?, R" + n + " NUMERIC(15,4) = ?";
        ids += ", ID" + n + " INTEGER";
        barcodes += "DECLARE B" + n + " VARCHAR(30);\n";
        body += "  BEGIN\n"
                "    ID" +
                n + " = GEN_ID(GEN_TGOODS_ID, 1 + S" + n +
                ");\n"
                "    IF (O" +
                n + " IS NULL OR EXISTS (SELECT FBARCODE FROM TGOODS WHERE FBARCODE = :O" + n +
                ")) THEN\n"
                "    BEGIN\n"
                "      MADE = BIN_OR(MADE, " +
                bit +
                ");\n"
                "      EXECUTE PROCEDURE PGOODS_CREATE_EAN13('2', :ID" +
                n + ") RETURNING_VALUES :B" + n +
                ";\n"
                "    END\n"
                "    INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, "
                "FPRINT, FIDPARENT, FIDSPECGROOP, FPRICE)\n"
                "      VALUES (:ID" +
                n + ", :N" + n + ", COALESCE(:B" + n + ", :O" + n + "), :U" + n + ", :W" + n + ", :A" + n +
                ", :C" + n + ", 1, :P" + n + ", :SGROUP, :R" + n +
                ");\n"
                "    WHEN ANY DO FAILED = BIN_OR(FAILED, " +
                bit +
                ");\n"
                "  END\n";
    }
    return "EXECUTE BLOCK (" + params + ")\nRETURNS (MADE BIGINT, FAILED BIGINT" + ids + ")\nAS\n" +
           barcodes + "BEGIN\n  MADE = 0;\n  FAILED = 0;\n" + body + "  SUSPEND;\nEND";
}

// The update of the one goods item that holds a barcode. M says which fields
// are written (the others keep their values): 1 name, 2 unit, 4 warranty,
// 8 article, 16 comment, 32 group (null: no group), 64 price. The item is
// updated only when exactly one item holds the barcode; N gives how many do.
// Parameters: B, M, NAME, UNIT, WARRANTY, ARTICLE, CMT, PARENT, PRICE.
namespace update {
inline constexpr int Name = 1, Unit = 2, Warranty = 4, Article = 8, Comment = 16, Group = 32, Price = 64;
}
inline std::string updateGoodsSet(const std::string& n) {
    auto set = [&](const char* column, int bit, const std::string& var) {
        return std::string(column) + " = IIF(BIN_AND(:M" + n + ", " + std::to_string(bit) + ") = 0, " +
               column + ", :" + var + n + ")";
    };
    return "UPDATE TGOODS SET " + set("FGOODSNAME", update::Name, "NAME") + ", " +
           set("FUNIT", update::Unit, "UNIT") + ", " + set("FWARRANTY", update::Warranty, "WARRANTY") + ", " +
           set("FARTICLE", update::Article, "ARTICLE") + ", " + set("FCOMMENT", update::Comment, "CMT") +
           ", " + set("FIDPARENT", update::Group, "PARENT") + ", " + set("FPRICE", update::Price, "PRICE") +
           " WHERE FBARCODE = :B" + n + ";";
}
inline std::string updateGoodsParams(const std::string& n) {
    return "B" + n + " VARCHAR(30) = ?, M" + n + " INTEGER = ?, NAME" + n + " VARCHAR(250) = ?, UNIT" + n +
           " INTEGER = ?, WARRANTY" + n + " INTEGER = ?, ARTICLE" + n + " VARCHAR(30) = ?, CMT" + n +
           " VARCHAR(500) = ?, PARENT" + n + " INTEGER = ?, PRICE" + n + " NUMERIC(15,4) = ?";
}
inline constexpr int UpdateRowParams = 9;
inline std::string updateGoodsRow() {
    return "EXECUTE BLOCK (" + updateGoodsParams("") +
           ")\nRETURNS (N INTEGER)\nAS\nBEGIN\n"
           "  SELECT COUNT(*) FROM TGOODS WHERE FBARCODE = :B INTO :N;\n"
           "  IF (N = 1) THEN " +
           updateGoodsSet("") + "\n  SUSPEND;\nEND";
}
// Many updates in one block, each in a sub-block of its own whose error
// undoes that row alone: one result row per update (I, N, FAILED).
inline std::string updateGoodsRows(int rows) {
    std::string params, body;
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        params += (i > 1 ? ", " : "") + updateGoodsParams(n);
        body += "  I = " + n +
                "; N = 0; FAILED = 0;\n"
                "  BEGIN\n"
                "    SELECT COUNT(*) FROM TGOODS WHERE FBARCODE = :B" +
                n +
                " INTO :N;\n"
                "    IF (N = 1) THEN " +
                updateGoodsSet(n) +
                "\n"
                "    WHEN ANY DO FAILED = 1;\n"
                "  END\n"
                "  SUSPEND;\n";
    }
    return "EXECUTE BLOCK (" + params + ")\nRETURNS (I INTEGER, N INTEGER, FAILED INTEGER)\nAS\nBEGIN\n" +
           body + "END";
}

// The goods items that hold any of `count` barcodes (parameters B1...):
// with values, every column an update may change; without, the barcode and
// the identifier. One indexed lookup per barcode inside one block: a long
// IN list would be tested against every record the index finds.
inline std::string goodsByBarcodes(int count, bool values) {
    std::string params, body;
    const std::string columns =
        values ? "FBARCODE, FID, FGOODSNAME, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, FIDPARENT, "
                 "FPRICE"
               : "FBARCODE, FID";
    const std::string into =
        values ? ":BARCODE, :ID, :NAME, :UNIT, :WARRANTY, :ARTICLE, :CMT, :PARENT, :PRICE" : ":BARCODE, :ID";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        params += (i > 1 ? ", B" : "B") + n + " VARCHAR(30) = ?";
        body += "  FOR SELECT " + columns + " FROM TGOODS WHERE FBARCODE = :B" + n + " INTO " + into +
                " DO SUSPEND;\n";
    }
    return "EXECUTE BLOCK (" + params + ")\nRETURNS (BARCODE VARCHAR(30), ID INTEGER" +
           (values ? ", NAME VARCHAR(250), UNIT INTEGER, WARRANTY INTEGER, ARTICLE VARCHAR(30), CMT "
                     "VARCHAR(500), "
                     "PARENT INTEGER, PRICE NUMERIC(15,4)"
                   : "") +
           ")\nAS\nBEGIN\n" + body + "END";
}

// The names of the reference values, for the review's old and new values.
inline constexpr const char* UnitNames = "select FID, FUNITNAME from TUNITS";
inline constexpr const char* WarrantyNames = "select FID, FWARRANTYNAME from TWARRANTY";
inline constexpr const char* GroupNames = "select FID, FGROUPNAME from TGOODSGROOP";

// Sets a query's text and parameters from a statement.
inline void assign(fbkit::Query& q, const Statement& s) {
    q.close();
    q.setSql(s.text);
    q.setParams(s.params);
}

} // namespace catloader::sql

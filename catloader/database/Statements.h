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

inline constexpr const char* InsertGoods = "insert into TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, "
                                           "FCOMMENT, FPRINT, FIDPARENT, FIDSPECGROOP) values";

// The barcode procedure and its parameters.
inline constexpr const char* BarcodeProcedure = "PGOODS_CREATE_EAN13";

// A statement text with the values it takes as parameters.
struct Statement {
    std::string text;
    std::vector<fbkit::Value> params;
};

inline fbkit::Value text(const QString& s) { return fbkit::Value(s.toStdString()); }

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

// Sets a query's text and parameters from a statement.
inline void assign(fbkit::Query& q, const Statement& s) {
    q.close();
    q.setSql(s.text);
    q.setParams(s.params);
}

} // namespace catloader::sql

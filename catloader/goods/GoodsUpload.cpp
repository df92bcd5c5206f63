// Goods upload: one goods record per workbook row, from the first data row
// down to the first row whose name cell is empty, each row's insert committed
// on its own.

#include "Form.h"
#include "database/Statements.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/RowWalk.h"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace catloader {

namespace {

constexpr int NameLength = 250;
constexpr int ArticleLength = 30;
constexpr int CommentLength = 500;

// Tabs, line feeds and carriage returns become one blank each, then the text
// is cut to its first `length` characters.
QString cleaned(QString text, int length) {
    text.replace(QChar(9), QChar(32));
    text.replace(QChar(10), QChar(32));
    text.replace(QChar(13), QChar(32));
    return text.left(length);
}

// Trimmed of leading and trailing characters with codes 0 to 32.
QString trimmedControls(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// One line of the report: the line breaks of a server's message become blanks.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QChar(13), QChar(32));
    text.replace(QChar(10), QChar(32));
    return text;
}

// The upload stops at once: a begin refused (already reported).
struct Refused {};

class GoodsUpload {
public:
    GoodsUpload(Form& form, UploadReport& report) : f_(form), v_(form.view()), report_(report) {}

    void run();

private:
    // What one row's steps found.
    struct RowState {
        int row;
        bool failed = false;
    };
    // The barcode of a row and whether the database made it.
    struct Barcode {
        QString text;
        bool generated = false;
    };

    StepResult readOnlyStep(const std::function<void()>& work, const std::function<void(const QString&)>& report);
    void drawId(const std::function<void(const QString&)>& report);
    std::optional<int> lookUp(std::map<QString, std::optional<int>>& cache, fbkit::Query& query,
                              const char* statement, const QString& text, RowState& row);
    void loadRow(const HandlerWorkbook& book, const ColumnMap& map, RowState& row);
    Barcode chooseBarcode(const QString& offered, int id, RowState& row);
    void rowFailed(RowState& row, const QString& reason);
    void showRowError(const QString& detail);
    std::function<void(const QString&)> rowReporter(RowState& row);
    void giveBackDrawnId();
    void check(StepResult r) {
        if (r == StepResult::Refused)
            throw Refused{};
    }

    Form& f_;
    MainView& v_;
    UploadReport& report_;

    // Each statement on a query of its own, so that it is prepared once per
    // upload; the queries run on the window's reading and writing
    // transactions as IBQuery2 and IBQuery1 would.
    fbkit::Query idQuery_{f_.IBDatabase1, f_.trReading};
    fbkit::Query unitQuery_{f_.IBDatabase1, f_.trReading};
    fbkit::Query warrantyQuery_{f_.IBDatabase1, f_.trReading};
    fbkit::Query groupQuery_{f_.IBDatabase1, f_.trReading};
    fbkit::Query barcodeQuery_{f_.IBDatabase1, f_.trReading};
    fbkit::Query insertQuery_{f_.IBDatabase1, f_.trWriting};

    // Reference identifiers by text, looked up once per upload (nullopt: the
    // table holds no such text). Nothing in an upload adds reference values.
    std::map<QString, std::optional<int>> units_, warranties_, groups_;

    // The identifier drawn for the next row, one at a time. When its draw
    // failed there is none, and idError_ says why.
    std::optional<std::int64_t> id_;
    QString idError_;

    QString defaultUnit_, defaultWarranty_, defaultGroup_;
};

// A reading step whose transaction, when the step starts it, is read-only
// and read-committed: it changes nothing, so its start and end cost no disk
// write. A reading transaction that is already active (the one a barcode
// made outside a step began) is joined as it is, read-write.
StepResult GoodsUpload::readOnlyStep(const std::function<void()>& work,
                                     const std::function<void(const QString&)>& report) {
    struct Kind {
        fbkit::Transaction& tr;
        fbkit::Transaction::Kind before = tr.kind();
        ~Kind() { tr.setKind(before); }
    } kind{f_.trReading};
    f_.trReading.setKind(fbkit::Transaction::Kind::ReadOnlyReadCommitted);
    return f_.dbStep(tx::Reading, work, report);
}

// One identifier from the generator, for the row about to be read.
void GoodsUpload::drawId(const std::function<void(const QString&)>& report) {
    id_.reset();
    check(readOnlyStep(
        [&] {
            sql::assign(idQuery_, {sql::NextGoodsId, {}});
            idQuery_.open();
            id_ = idQuery_.field(0).asInt64();
            idQuery_.close();
        },
        [&](const QString& message) {
            id_.reset();
            idError_ = message;
            report(message);
        }));
}

void GoodsUpload::showRowError(const QString& detail) {
    if (!v_.progress().rowErrorsHidden())
        f_.ShowDbError(2, detail, zavron::style::ErrorOk);
}

void GoodsUpload::rowFailed(RowState& row, const QString& reason) {
    row.failed = true;
    report_.notLoaded.push_back({row.row, oneLine(reason)});
}

// The report of a step that fails for a row: the row goes into the report and
// the error box shows unless the operator switched row errors off.
std::function<void(const QString&)> GoodsUpload::rowReporter(RowState& row) {
    return [this, &row](const QString& message) {
        rowFailed(row, message);
        showRowError(message);
    };
}

std::optional<int> GoodsUpload::lookUp(std::map<QString, std::optional<int>>& cache, fbkit::Query& query,
                                       const char* statement, const QString& text, RowState& row) {
    if (const auto it = cache.find(text); it != cache.end())
        return it->second;
    std::optional<int> found;
    const StepResult r = readOnlyStep(
        [&] {
            sql::assign(query, sql::byName(statement, text));
            query.open();
            if (query.recordCount() > 0)
                found = query.field(0).asInteger();
            query.close();
        },
        rowReporter(row));
    check(r);
    if (r == StepResult::Done)
        cache.emplace(text, found);
    return found;
}

void GoodsUpload::loadRow(const HandlerWorkbook& book, const ColumnMap& map, RowState& row) {
    const int r = row.row;
    // The value of an optional column, or the default when the field has no
    // column or the cell is empty.
    auto textOr = [&](int column, const QString& fallback) {
        if (column < 1)
            return fallback;
        const sheet::CellValue v = book.cell(r, column);
        return sheet::isEmpty(v) ? fallback : book.text(v);
    };
    auto missing = [&](const QString& what, const QString& text) {
        const QString detail =
            QStringLiteral("Строка %1: %2 \"%3\" нет в справочнике, строка не загружена").arg(r).arg(what, text);
        rowFailed(row, QStringLiteral("%1 \"%2\" нет в справочнике").arg(what, text));
        showRowError(detail);
    };

    // The row's identifier was drawn before the row is read; when that draw
    // failed the row cannot be loaded.
    if (!id_)
        return rowFailed(row, QStringLiteral("не получен идентификатор товара: ") + oneLine(idError_));
    const int id = int(*id_);

    const QString unitText = textOr(map.unit(), defaultUnit_);
    const std::optional<int> unitId = lookUp(units_, unitQuery_, sql::UnitIdByName, unitText, row);
    if (row.failed)
        return;
    if (!unitId)
        return missing(QStringLiteral("единицы измерения"), unitText);

    const QString warrantyText = textOr(map.warranty(), defaultWarranty_);
    const std::optional<int> warrantyId =
        lookUp(warranties_, warrantyQuery_, sql::WarrantyIdByName, warrantyText, row);
    if (row.failed)
        return;
    if (!warrantyId)
        return missing(QStringLiteral("гарантийного срока"), warrantyText);

    const QString offered = map.barcode() < 1 ? QString() : trimmedControls(textOr(map.barcode(), QString()));
    const Barcode barcode = chooseBarcode(offered, id, row);
    if (row.failed)
        return;

    sql::GoodsRecord g;
    g.id = id;
    g.barcode = barcode.text;
    g.unitId = *unitId;
    g.warrantyId = *warrantyId;
    g.article = cleaned(map.article() < 1 ? QString() : book.text(r, map.article()), ArticleLength);
    g.comment = cleaned(map.comment() < 1 ? QString() : book.text(r, map.comment()), CommentLength);
    // A group the table does not hold gives no group (null).
    g.groupId = lookUp(groups_, groupQuery_, sql::GroupIdByName, textOr(map.group(), defaultGroup_), row).value_or(0);
    if (row.failed)
        return;
    g.name = cleaned(book.text(r, map.name()), NameLength);
    g.specGroup = f_.state().specialGroup;

    // The insert runs in a writing transaction of its own: one left active
    // by anything else is rolled back first.
    f_.trWriting.setInactive();
    const StepResult inserted = f_.dbStep(
        tx::Writing,
        [&] {
            sql::assign(insertQuery_, sql::insertGoods(g));
            insertQuery_.open();
        },
        rowReporter(row));
    check(inserted);
    if (inserted == StepResult::Done) {
        ++report_.loaded;
        report_.barcodesGenerated += barcode.generated ? 1 : 0;
    }

    // A barcode made outside a step left the reading transaction active: it
    // ends here, so that the next row's reading steps see this row.
    if (f_.trReading.active())
        check(f_.dbStep(tx::Reading, [] {}, [this](const QString& message) { showRowError(message); }));
}

// The workbook's barcode (trimmed) when it is longer than 7 characters and
// no goods item holds it yet; otherwise one made by the database for the
// row's identifier. A failed step marks the row failed.
GoodsUpload::Barcode GoodsUpload::chooseBarcode(const QString& offered, int id, RowState& row) {
    if (offered.size() <= 7)
        return {f_.NewBarcode(id), true};
    bool held = false;
    check(readOnlyStep(
        [&] {
            sql::assign(barcodeQuery_, sql::byName(sql::GoodsByBarcode, offered));
            barcodeQuery_.open();
            held = barcodeQuery_.recordCount() > 0;
            barcodeQuery_.close();
        },
        rowReporter(row)));
    if (row.failed || !held)
        return {offered, false};
    // The procedure belongs to the store database and may write: it runs in
    // a read-write reading step of its own, which commits whatever it
    // changed.
    Barcode made;
    check(f_.dbStep(
        tx::Reading,
        [&] {
            made = {f_.NewBarcode(id), true};
        },
        rowReporter(row)));
    return made;
}

// The identifier drawn after the last row belongs to no record: it is given
// back, but only while the generator still stands at it. When another client
// drew meanwhile, setting it back would hand out an identifier twice (a gap
// is harmless).
void GoodsUpload::giveBackDrawnId() {
    fbkit::Query& q = f_.IBQuery2;
    q.close();
    sql::assign(q, {sql::CurrentGoodsId, {}});
    q.open();
    const std::int64_t current = q.field(0).asInt64();
    q.close();
    if (id_ && current == *id_) {
        sql::assign(q, sql::setGoodsGenerator(*id_ - 1));
        q.open();
    }
    // The correction's reading transaction is not left open.
    if (f_.trReading.active())
        f_.trReading.commit();
}

void GoodsUpload::run() {
    report_ = UploadReport();
    QString& specialGroup = f_.state().specialGroup;
    if (specialGroup.isEmpty())
        specialGroup = QStringLiteral("0");
    v_.lblSpecGroop().setText(specialGroup);

    try {
        drawId([this](const QString& message) { f_.ShowDbError(2, message, zavron::style::ErrorOk); });
    } catch (const Refused&) {
        return; // not connected: the begin has reported it
    }

    const HandlerWorkbook book = f_.workbook();
    f_.IBQuery2.close();
    const ColumnMap& map = f_.columns();
    if (map.name() < 1) {
        report_.message = QStringLiteral("Не выбрана колонка с наименованием");
        v_.showMessage(report_.message);
        return;
    }
    // The defaults cannot change during the upload: the progress dialog
    // keeps the window from taking input.
    defaultUnit_ = v_.CB_Spr_Izm().chosenText();
    defaultWarranty_ = v_.CB_Spr_Warranty().chosenText();
    defaultGroup_ = v_.CB_SprGroup().chosenText();

    // The progress dialog is open from here to the final box, and is closed
    // also when an error ends the upload.
    RowWalk walk(book, f_.state().firstDataRow(), map.name(), v_.progress(), QStringLiteral("Загрузка товаров"));
    try {
        report_.stoppedAfterRow = int(walk.run(
            [&](std::int64_t row) {
                RowState state{int(row)};
                loadRow(book, map, state);
                // The next row's identifier, drawn after this row's insert
                // whether the row was loaded or not: a row not loaded spends
                // its identifier too. The one drawn after the last row is
                // given back.
                drawId([this](const QString& message) { showRowError(message); });
            },
            [&] { return int(report_.notLoaded.size()); }));
    } catch (const Refused&) {
        return; // the begin has reported it; the upload stops at once
    }

    giveBackDrawnId();
    walk.close();
    report_.finished = true;
    v_.showReport(report_.title(), report_.details());
}

} // namespace

QString UploadReport::title() const {
    return stoppedAfterRow ? QStringLiteral("Загрузка остановлена после строки %1").arg(stoppedAfterRow)
                           : QStringLiteral("Загрузка завершена");
}

QString UploadReport::details() const {
    QString text = QStringLiteral("Загружено строк: %1\nНе загружено строк: %2\nСгенерировано штрихкодов: %3")
                       .arg(loaded)
                       .arg(notLoaded.size())
                       .arg(barcodesGenerated);
    if (!notLoaded.empty()) {
        text += QStringLiteral("\nНе загружены:");
        for (const Row& r : notLoaded)
            text += QStringLiteral("\nСтрока %1: %2").arg(r.row).arg(r.reason);
    }
    return text;
}

QString Form::NewBarcode(int goodsId) {
    IBStoredProc1.setParam("PREFIX", "2");
    IBStoredProc1.setParam("VIN_ID", goodsId);
    IBStoredProc1.prepare();
    IBStoredProc1.execProc();
    return QString::fromStdString(IBStoredProc1.output("BARCODE").asString());
}

void Form::B_UploadClick() {
    if (uploading_)
        return;
    uploading_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{uploading_};
    GoodsUpload(*this, lastUpload_).run();
    // The choices that loaded rows are kept for the next file with the same
    // headers.
    if (lastUpload_.loaded > 0)
        rememberChoices();
}

} // namespace catloader

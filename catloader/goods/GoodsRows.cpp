#include "goods/GoodsRows.h"

#include "Form.h"
#include "database/Statements.h"

#include "fbkit/Charset.h"

#include <functional>

namespace catloader::goods {

namespace {

constexpr int NameLength = 250;
constexpr int ArticleLength = 30;
constexpr int CommentLength = 500;
// The width of the barcode column: a longer barcode cannot be stored.
constexpr int BarcodeLength = 30;

// Every character below code 32 (tab, line feed, carriage return, and the
// other control characters alike) becomes one blank; then the text is cut to
// its first `length` characters.
QString cleaned(QString text, int length) {
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = QChar(32);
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

bool anyCode(const fbkit::Error& e, std::initializer_list<long> codes) {
    for (long c : codes)
        if (e.code() == c)
            return true;
    return false;
}

// A cell whose value cannot be read as text (an error value such as #DIV/0!).
struct UnreadableCell {
    int column;
    QString text;
};

} // namespace

bool connectionLost(const fbkit::Error& e) {
    // the connection given up, network error, read and write errors of the
    // link, lost connection, connection shut down, database shut down
    return fbkit::outcomeUnknown(e) || anyCode(e, {335544648, 335544528});
}

std::optional<QString> fatalFault(const fbkit::Error& e) {
    const QString text = QString::fromUtf8(e.what());
    if (e.code() == fbkit::kConnectionGivenUp)
        return QStringLiteral("сервер не отвечает, соединение разорвано");
    if (e.code() == fbkit::kIscCancelled) // the operator's Cancel during a wait on the server
        return QStringLiteral("остановлена оператором");
    if (connectionLost(e))
        return QStringLiteral("соединение с сервером базы данных потеряно");
    if (e.code() == 335544765) // attempted update on read-only database
        return QStringLiteral("база данных открыта только для чтения, запись в неё невозможна");
    if (e.code() == 335544344) { // I/O error
        if (text.contains(QLatin1String("No space left")))
            return QStringLiteral("на диске сервера базы данных нет свободного места");
        if (text.contains(QLatin1String("Permission denied")) || text.contains(QLatin1String("Read-only file")))
            return QStringLiteral("у сервера нет прав на запись в файл базы данных");
        return QStringLiteral("ошибка записи в файл базы данных");
    }
    return std::nullopt;
}

GoodsRows::GoodsRows(Form& form, const HandlerWorkbook& book, const Columns& columns, const Defaults& defaults)
    : f_(form), book_(book), columns_(columns), defaults_(defaults),
      unitQuery_(form.IBDatabase1, form.trReading), warrantyQuery_(form.IBDatabase1, form.trReading),
      groupQuery_(form.IBDatabase1, form.trReading) {}

// A reading step whose transaction, when the step starts it, is read-only
// and read-committed: it changes nothing, so its start and end cost no disk
// write. A step the begin refuses stops the upload; a fault that fails every
// later row too stops it as well.
static StepResult readOnlyStep(Form& f, const std::function<void()>& work,
                               const std::function<void(const QString&)>& report) {
    struct Kind {
        fbkit::Transaction& tr;
        fbkit::Transaction::Kind before = tr.kind();
        ~Kind() { tr.setKind(before); }
    } kind{f.trReading};
    f.trReading.setKind(fbkit::Transaction::Kind::ReadOnlyReadCommitted);
    std::optional<QString> fatal;
    const StepResult r = f.dbStep(
        tx::Reading,
        [&] {
            try {
                work();
            } catch (const fbkit::Error& e) {
                fatal = fatalFault(e);
                throw;
            }
        },
        [&](const QString& message) {
            if (!fatal)
                report(message);
        });
    if (r == StepResult::Refused)
        throw UploadStopped{};
    if (fatal)
        throw UploadStopped{*fatal};
    return r;
}

void GoodsRows::readCharset() {
    charsetRead_ = true;
    fbkit::Query q(f_.IBDatabase1, f_.trReading);
    readOnlyStep(
        f_,
        [&] {
            sql::assign(q, {sql::GoodsNameCharset, {}});
            q.open();
            if (q.recordCount() > 0)
                charset_ = q.field(0).asString();
            q.close();
        },
        [](const QString&) {});
    while (!charset_.empty() && charset_.back() == ' ')
        charset_.pop_back();
}

bool GoodsRows::fitsCharset(const QString& field, const QString& text, GoodsRow& row) {
    if (!charsetRead_)
        readCharset();
    if (charset_.empty() || charset_ == "UTF8" || charset_ == "UNICODE_FSS" || charset_ == "NONE" ||
        charset_ == "OCTETS")
        return true;
    for (const char32_t c : text.toUcs4()) {
        if (c < 128 || fits_.count(c))
            continue;
        bool fits = !misfits_.count(c);
        if (fits) {
            try {
                fbkit::utf8ToConnectionText(QString::fromUcs4(&c, 1).toStdString(), charset_);
                fits_.insert(c);
            } catch (const fbkit::Error&) {
                misfits_.insert(c);
                fits = false;
            }
        }
        if (!fits) {
            row.failure = QStringLiteral("%1: символ U+%2 не поддерживается кодировкой базы %3")
                              .arg(field, QString::number(uint(c), 16).toUpper().rightJustified(4, '0'),
                                   QString::fromStdString(charset_));
            row.failureBox = QStringLiteral("Строка %1: %2, строка не загружена").arg(row.row).arg(row.failure);
            return false;
        }
    }
    return true;
}

std::optional<int> GoodsRows::lookUp(std::map<QString, std::optional<int>>& cache, fbkit::Query& query,
                                     const char* statement, const QString& text, GoodsRow& row) {
    if (const auto it = cache.find(text); it != cache.end())
        return it->second;
    std::optional<int> found;
    const StepResult r = readOnlyStep(
        f_,
        [&] {
            sql::assign(query, sql::byName(statement, text));
            query.open();
            if (query.recordCount() > 0)
                found = query.field(0).asInteger();
            query.close();
        },
        [&](const QString& message) {
            row.failure = oneLine(message);
            row.failureBox = message;
        });
    if (r == StepResult::Done)
        cache.emplace(text, found);
    return found;
}

GoodsRow GoodsRows::resolve(int r) {
    GoodsRow row;
    row.row = r;
    // The text of a cell; an error value fails the row.
    auto cellText = [&](int column) -> QString {
        const sheet::CellValue v = book_.cell(r, column);
        if (v.kind == sheet::Kind::Error)
            throw UnreadableCell{column, QString::fromStdString(v.text)};
        return book_.text(v);
    };
    // The value of an optional column, or the default when the field has no
    // column or the cell is empty.
    auto textOr = [&](int column, const QString& fallback) {
        if (column < 1 || book_.isEmpty(r, column))
            return fallback;
        return cellText(column);
    };
    auto missing = [&](const QString& what, const QString& text) {
        row.failure = QStringLiteral("%1 \"%2\" нет в справочнике").arg(what, text);
        row.failureBox =
            QStringLiteral("Строка %1: %2 \"%3\" нет в справочнике, строка не загружена").arg(r).arg(what, text);
        return row;
    };

    try {
        // Every cell the row uses is read first: a cell that cannot be read
        // fails the row before anything is looked up.
        const QString name = cellText(columns_.name);
        const QString unitText = textOr(columns_.unit, defaults_.unit);
        const QString warrantyText = textOr(columns_.warranty, defaults_.warranty);
        const QString offered = columns_.barcode < 1 ? QString() : trimmedControls(textOr(columns_.barcode, {}));
        const QString article = columns_.article < 1 ? QString() : cellText(columns_.article);
        const QString comment = columns_.comment < 1 ? QString() : cellText(columns_.comment);
        const QString groupText = textOr(columns_.group, defaults_.group);

        const std::optional<int> unitId = lookUp(units_, unitQuery_, sql::UnitIdByName, unitText, row);
        if (!row.writable())
            return row;
        if (!unitId)
            return missing(QStringLiteral("единицы измерения"), unitText);
        const std::optional<int> warrantyId =
            lookUp(warranties_, warrantyQuery_, sql::WarrantyIdByName, warrantyText, row);
        if (!row.writable())
            return row;
        if (!warrantyId)
            return missing(QStringLiteral("гарантийного срока"), warrantyText);
        row.unitId = *unitId;
        row.warrantyId = *warrantyId;

        // The workbook's barcode counts when it is longer than 7 characters.
        if (offered.size() > 7) {
            if (offered.size() > BarcodeLength) {
                row.failure = QStringLiteral("Штрихкод длиннее %1 символов").arg(BarcodeLength);
                row.failureBox = QStringLiteral("Строка %1: %2, строка не загружена").arg(r).arg(row.failure);
                return row;
            }
            row.offeredBarcode = offered;
        }
        row.article = cleaned(article, ArticleLength);
        row.comment = cleaned(comment, CommentLength);
        // A group the table does not hold gives no group (null).
        row.groupId = lookUp(groups_, groupQuery_, sql::GroupIdByName, groupText, row).value_or(0);
        if (!row.writable())
            return row;
        row.name = cleaned(name, NameLength);

        if (!fitsCharset(QStringLiteral("Наименование"), row.name, row) ||
            !fitsCharset(QStringLiteral("Штрихкод"), row.offeredBarcode, row) ||
            !fitsCharset(QStringLiteral("Артикул"), row.article, row) ||
            !fitsCharset(QStringLiteral("Комментарий"), row.comment, row))
            return row;
    } catch (const UnreadableCell& cell) {
        row = GoodsRow();
        row.row = r;
        row.failure = QStringLiteral("колонка %1: значение ячейки \"%2\" не читается").arg(cell.column).arg(cell.text);
        row.failureBox = QStringLiteral("Строка %1: %2, строка не загружена").arg(r).arg(row.failure);
    }
    return row;
}

} // namespace catloader::goods

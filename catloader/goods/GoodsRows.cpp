#include "goods/GoodsRows.h"

#include "Form.h"
#include "database/Statements.h"

#include "fbkit/Charset.h"
#include "goods/Price.h"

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
        if (c.unicode() < 32) c = QChar(32);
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
        if (e.code() == c) return true;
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
    if (connectionLost(e)) return QStringLiteral("соединение с сервером базы данных потеряно");
    if (e.code() == 335544765) // attempted update on read-only database
        return QStringLiteral("база данных открыта только для чтения, запись в неё невозможна");
    if (e.code() == 335544344) { // I/O error
        if (text.contains(QLatin1String("No space left")))
            return QStringLiteral("на диске сервера базы данных нет свободного места");
        if (text.contains(QLatin1String("Permission denied")) ||
            text.contains(QLatin1String("Read-only file")))
            return QStringLiteral("у сервера нет прав на запись в файл базы данных");
        return QStringLiteral("ошибка записи в файл базы данных");
    }
    return std::nullopt;
}

GoodsRows::GoodsRows(Form& form, const HandlerWorkbook& book, const Columns& columns,
                     const Defaults& defaults)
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
            if (!fatal) report(message);
        });
    if (r == StepResult::Refused) throw UploadStopped{};
    if (fatal) throw UploadStopped{*fatal};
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
            if (q.recordCount() > 0) charset_ = q.field(0).asString();
            q.close();
        },
        [](const QString&) {});
    while (!charset_.empty() && charset_.back() == ' ')
        charset_.pop_back();
}

bool GoodsRows::fitsCharset(const QString& field, const QString& text, GoodsRow& row) {
    if (!charsetRead_) readCharset();
    if (charset_.empty() || charset_ == "UTF8" || charset_ == "UNICODE_FSS" || charset_ == "NONE" ||
        charset_ == "OCTETS")
        return true;
    for (const char32_t c : text.toUcs4()) {
        if (c < 128 || fits_.count(c)) continue;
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
            row.failureBox =
                QStringLiteral("Строка %1: %2, строка не загружена").arg(row.row).arg(row.failure);
            return false;
        }
    }
    return true;
}

std::optional<int> GoodsRows::lookUp(std::map<QString, std::optional<int>>& cache, fbkit::Query& query,
                                     const char* statement, const QString& text, QString& failure,
                                     QString& failureBox, const QStringList& assumed) {
    if (const auto it = cache.find(text); it != cache.end()) return it->second;
    std::optional<int> found;
    const StepResult r = readOnlyStep(
        f_,
        [&] {
            sql::assign(query, sql::byName(statement, text));
            query.open();
            if (query.recordCount() > 0) found = query.field(0).asInteger();
            query.close();
        },
        [&](const QString& message) {
            failure = oneLine(message);
            failureBox = message;
        });
    // A value taken as present stands under an identifier no row of the
    // table has (below zero).
    if (r == StepResult::Done && !found && assumed.contains(text)) found = -1 - int(assumed.indexOf(text));
    if (r == StepResult::Done) cache.emplace(text, found);
    return found;
}

std::vector<QString> GoodsRows::offeredBarcodes(int first, int end) const {
    std::vector<QString> barcodes;
    if (columns_.barcode < 1) return barcodes;
    std::set<QString> seen;
    for (int r = first; r < end; ++r) {
        if (book_.isEmpty(r, columns_.barcode)) continue;
        const sheet::CellValue v = book_.cell(r, columns_.barcode);
        if (v.kind == sheet::Kind::Error) continue;
        const QString offered = trimmedControls(book_.text(v));
        // Only plain characters go into the lists: a barcode with others is
        // checked by the writer alone (the server may refuse to compare it).
        bool plain = offered.size() > 7 && offered.size() <= BarcodeLength;
        for (const QChar c : offered)
            plain = plain && c.unicode() < 128;
        if (plain && seen.insert(offered).second) barcodes.push_back(offered);
    }
    return barcodes;
}

void GoodsRows::readHolders(HeldBarcodes& held, const std::vector<QString>& barcodes, bool values) {
    if (barcodes.empty()) return;
    fbkit::Query q(f_.IBDatabase1, f_.trReading);
    QString failed;
    readOnlyStep(
        f_, [&] { held.read(q, barcodes, values); },
        [&](const QString& message) { failed = oneLine(message); });
    if (!failed.isEmpty())
        throw UploadStopped{QStringLiteral("товары со штрихкодами из файла не прочитаны: ") + failed};
}

void GoodsRows::readReferenceNames(ReferenceNames& names) {
    fbkit::Query q(f_.IBDatabase1, f_.trReading);
    readOnlyStep(
        f_,
        [&] {
            for (const auto& [statement, target] :
                 {std::pair{sql::UnitNames, &names.units}, std::pair{sql::WarrantyNames, &names.warranties},
                  std::pair{sql::GroupNames, &names.groups}}) {
                sql::assign(q, {statement, {}});
                q.open();
                while (!q.eof()) {
                    (*target)[q.field(0).asInteger()] = QString::fromStdString(q.field(1).asString());
                    q.next();
                }
                q.close();
            }
        },
        [&](const QString& message) {
            throw UploadStopped{QStringLiteral("справочники не прочитаны: ") + oneLine(message)};
        });
    for (const auto& [assumed, target] : {std::pair{&defaults_.assumedUnits, &names.units},
                                          std::pair{&defaults_.assumedWarranties, &names.warranties},
                                          std::pair{&defaults_.assumedGroups, &names.groups}})
        for (qsizetype i = 0; i < assumed->size(); ++i)
            (*target)[-1 - int(i)] = assumed->at(i);
}

GoodsRow GoodsRows::resolve(int r) {
    GoodsRow row;
    row.row = r;
    // The text of a cell; an error value fails the row.
    auto cellText = [&](int column) -> QString {
        const sheet::CellValue v = book_.cell(r, column);
        if (v.kind == sheet::Kind::Error) throw UnreadableCell{column, QString::fromStdString(v.text)};
        return book_.text(v);
    };
    // Whether the row's own cell gives the field a text.
    auto given = [&](int column, const QString& text) {
        return column >= 1 && !book_.isEmpty(r, column) && !text.isEmpty();
    };
    // The value of an optional column, or the default when the field has no
    // column or the cell is empty.
    auto textOr = [&](int column, const QString& fallback) {
        if (column < 1 || book_.isEmpty(r, column)) return fallback;
        return cellText(column);
    };
    auto fail = [&](QString& failure, QString& box, const QString& why) {
        failure = why;
        box = QStringLiteral("Строка %1: %2, строка не загружена").arg(r).arg(why);
    };
    auto missing = [&](QString& failure, QString& box, const QString& what, const QString& text) {
        fail(failure, box, QStringLiteral("%1 \"%2\" нет в справочнике").arg(what, text));
    };

    try {
        // Every cell the row uses is read first: a cell that cannot be read
        // fails the row before anything is looked up.
        const QString name = cellText(columns_.name);
        row.unitText = textOr(columns_.unit, defaults_.unit);
        row.warrantyText = textOr(columns_.warranty, defaults_.warranty);
        const QString offered =
            columns_.barcode < 1 ? QString() : trimmedControls(textOr(columns_.barcode, {}));
        const QString article = columns_.article < 1 ? QString() : cellText(columns_.article);
        const QString comment = columns_.comment < 1 ? QString() : cellText(columns_.comment);
        row.groupText = textOr(columns_.group, defaults_.group);
        sheet::CellValue priceCell;
        if (columns_.price >= 1) {
            priceCell = book_.cell(r, columns_.price);
            if (priceCell.kind == sheet::Kind::Error)
                throw UnreadableCell{columns_.price, QString::fromStdString(priceCell.text)};
        }
        row.nameGiven = !name.isEmpty();
        row.unitGiven = given(columns_.unit, row.unitText);
        row.warrantyGiven = given(columns_.warranty, row.warrantyText);
        row.articleGiven = given(columns_.article, article);
        row.commentGiven = given(columns_.comment, comment);
        row.groupGiven = given(columns_.group, row.groupText);

        // Unit and warranty: a text the table lacks fails an insert; the plan
        // decides whether it fails the row.
        const std::optional<int> unitId = lookUp(units_, unitQuery_, sql::UnitIdByName, row.unitText,
                                                 row.unitFailure, row.unitFailureBox, defaults_.assumedUnits);
        if (row.unitFailure.isEmpty() && !unitId)
            missing(row.unitFailure, row.unitFailureBox, QStringLiteral("единицы измерения"), row.unitText);
        const std::optional<int> warrantyId =
            lookUp(warranties_, warrantyQuery_, sql::WarrantyIdByName, row.warrantyText, row.warrantyFailure,
                   row.warrantyFailureBox, defaults_.assumedWarranties);
        if (row.warrantyFailure.isEmpty() && !warrantyId)
            missing(row.warrantyFailure, row.warrantyFailureBox, QStringLiteral("гарантийного срока"),
                    row.warrantyText);
        row.unitFound = unitId.has_value();
        row.warrantyFound = warrantyId.has_value();
        row.unitId = unitId.value_or(0);
        row.warrantyId = warrantyId.value_or(0);

        // The workbook's barcode counts when it is longer than 7 characters.
        if (columns_.barcode < 1)
            row.barcodeWhy = QStringLiteral("колонка штрихкода не выбрана");
        else if (offered.isEmpty())
            row.barcodeWhy = QStringLiteral("ячейка штрихкода пуста");
        else if (offered.size() <= 7)
            row.barcodeWhy = QStringLiteral("штрихкод \"%1\" короче 8 символов").arg(offered);
        if (offered.size() > 7) {
            if (offered.size() > BarcodeLength) {
                fail(row.failure, row.failureBox,
                     QStringLiteral("Штрихкод длиннее %1 символов").arg(BarcodeLength));
                return row;
            }
            row.offeredBarcode = offered;
        }
        row.article = cleaned(article, ArticleLength);
        row.comment = cleaned(comment, CommentLength);
        // A group the table does not hold gives no group (null).
        const std::optional<int> groupId = lookUp(groups_, groupQuery_, sql::GroupIdByName, row.groupText,
                                                  row.failure, row.failureBox, defaults_.assumedGroups);
        row.groupFound = groupId.has_value();
        row.groupId = groupId.value_or(0);
        if (!row.writable()) return row;
        row.name = cleaned(name, NameLength);

        if (!fitsCharset(QStringLiteral("Наименование"), row.name, row) ||
            !fitsCharset(QStringLiteral("Штрихкод"), row.offeredBarcode, row) ||
            !fitsCharset(QStringLiteral("Артикул"), row.article, row) ||
            !fitsCharset(QStringLiteral("Комментарий"), row.comment, row))
            return row;

        // The price: an empty cell gives none.
        if (columns_.price >= 1 && !sheet::isEmpty(priceCell)) {
            const PriceReading price = readPrice(priceCell, book_.regional().decimalSeparator);
            if (!price.amount) {
                fail(row.failure, row.failureBox,
                     QStringLiteral("Цена \"%1\": %2").arg(book_.text(priceCell), price.error));
                return row;
            }
            row.price = price.amount;
        }
    } catch (const UnreadableCell& cell) {
        row = GoodsRow();
        row.row = r;
        fail(
            row.failure, row.failureBox,
            QStringLiteral("колонка %1: значение ячейки \"%2\" не читается").arg(cell.column).arg(cell.text));
    }
    return row;
}

} // namespace catloader::goods

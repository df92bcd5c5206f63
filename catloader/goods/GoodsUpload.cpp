// Goods upload: one goods record per workbook row, from the first data row
// down to the first row whose name cell is empty. The rows are read and
// resolved by GoodsRows and written by a RowWriter: each row committed on its
// own (the default), or in batches.

#include "Form.h"
#include "database/Statements.h"
#include "goods/GoodsRows.h"
#include "goods/Plan.h"
#include "goods/Price.h"
#include "goods/RowWriter.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/RowWalk.h"

#include <algorithm>
#include <stdexcept>

namespace catloader {

namespace {

// ControlTransaction with a selector that names no transaction does the
// connection check alone.
constexpr int NoTransaction = 9;

class GoodsUpload {
public:
    // review: a review is made into it and nothing is written.
    GoodsUpload(Form& form, UploadReport& report, ReviewResult* review = nullptr)
        : f_(form), v_(form.view()), report_(report), review_(review) {}

    void run();

private:
    void take(const goods::RowOutcome& o);
    void showRowError(const QString& detail) {
        if (!review_ && !v_.progress().rowErrorsHidden() && !detail.isEmpty())
            f_.ShowDbError(2, detail, zavron::style::ErrorOk);
    }
    // No name column: one identifier is drawn all the same, as the upload
    // always drew one before it looked at the columns.
    void drawOneIdentifier();
    // Held barcodes and no updating: the window asks before anything is
    // written, the command line says it. False: the operator said "Нет".
    bool goOnWithHeld(int held);
    void addReviewRow(const goods::GoodsRow& row);
    // Keeps the operator in control while the server does not answer.
    bool onWait(int elapsedMs);
    // Ends a connection that failed during the upload and asks a new one
    // whether the rows whose commit was not confirmed are in the database.
    void checkUnconfirmed();

    Form& f_;
    MainView& v_;
    UploadReport& report_;
    ReviewResult* review_;
    QString separator_; // the operator's decimal separator, for the review's prices
    // The last workbook row whose outcome is known (the header row at first).
    int settled_ = 0;
    bool waitShown_ = false;
};

// How long a new connection may take to say whether a row is in the database.
constexpr int ProbeMs = 2500;

// Called about every 100 ms while a call waits on the server. After a second
// the progress dialog says how long it has waited; a Cancel (Ctrl-C on the
// command line) asks the server to cancel the call, and when the server does
// not answer that within 5 seconds the connection is given up.
bool GoodsUpload::onWait(int elapsedMs) {
    const QString text =
        elapsedMs >= 1000 ? QStringLiteral("Нет ответа от сервера, %1 с").arg(elapsedMs / 1000) : QString();
    waitShown_ = waitShown_ || !text.isEmpty();
    return v_.progress().waiting(text);
}

void GoodsUpload::checkUnconfirmed() {
    fbkit::Database& db = f_.IBDatabase1;
    // The connection is given up or broken: it is closed, so that a new
    // connect can be made; a live one after a cancelled commit is closed
    // too, so that the check is not kept waiting for it.
    // The close waits a second at most, and a second more for its cancel.
    const int grace = db.cancelGraceMs();
    db.setCancelGraceMs(1000);
    db.setWaitHandler([](int elapsedMs) { return elapsedMs < 1000; });
    try {
        db.close();
    } catch (const fbkit::Error&) {
        try {
            db.close(); // a give-up during the close: this clears it
        } catch (const fbkit::Error&) {
        }
    }
    db.setWaitHandler({});
    db.setCancelGraceMs(grace);
    // Every unconfirmed row belongs to the same commit: one check settles
    // them all.
    const auto known = std::find_if(report_.unconfirmed.begin(), report_.unconfirmed.end(),
                                    [](const UploadReport::Unconfirmed& u) { return u.id != 0; });
    if (known == report_.unconfirmed.end()) return;
    v_.progress().waiting(QStringLiteral("Проверка строк, запись которых сервер не подтвердил"));
    const std::optional<bool> found = fbkit::probeRow(db, sql::GoodsWithId, {known->id}, ProbeMs);
    v_.progress().waiting(QString());
    if (!found) return;
    for (UploadReport::Unconfirmed& u : report_.unconfirmed) {
        u.check = *found ? UploadReport::Unconfirmed::Present : UploadReport::Unconfirmed::Absent;
        if (*found) {
            ++report_.loaded;
            report_.barcodesGenerated += u.barcodeMade ? 1 : 0;
            report_.updated += u.updated ? 1 : 0;
        } else if (u.updated) {
            // An update shares the commit of the insert that was checked.
            report_.notLoaded.push_back(
                {u.row, QStringLiteral("не подтверждено сервером; проверка: изменения товара в базе нет")});
        } else {
            report_.notLoaded.push_back(
                {u.row, QStringLiteral("не подтверждено сервером; проверка: идентификатора %1 в базе нет")
                            .arg(u.id)});
        }
    }
    std::stable_sort(report_.notLoaded.begin(), report_.notLoaded.end(),
                     [](const UploadReport::Row& a, const UploadReport::Row& b) { return a.row < b.row; });
}

void GoodsUpload::take(const goods::RowOutcome& o) {
    settled_ = std::max(settled_, o.row);
    if (waitShown_) {
        waitShown_ = false;
        v_.progress().waiting(QString());
    }
    switch (o.kind) {
    case goods::RowOutcome::Loaded:
        ++report_.loaded;
        report_.barcodesGenerated += o.barcodeMade ? 1 : 0;
        report_.updated += o.updated ? 1 : 0;
        break;
    case goods::RowOutcome::Unchanged:
        ++report_.unchanged;
        break;
    case goods::RowOutcome::NotLoaded:
        report_.notLoaded.push_back({o.row, o.reason});
        showRowError(o.box);
        break;
    case goods::RowOutcome::Unconfirmed:
        report_.unconfirmed.push_back({o.row, o.id, o.barcodeMade, o.updated});
        break;
    }
}

void GoodsUpload::drawOneIdentifier() {
    fbkit::Query& q = f_.IBQuery2;
    f_.dbStep(tx::Reading, [&] {
        sql::assign(q, {sql::NextGoodsId, {}});
        q.open();
        q.close();
    });
}

bool GoodsUpload::goOnWithHeld(int held) {
    const QString question = heldBarcodesQuestion(held);
    if (!f_.uploadOptions.askBeforeHeld) {
        v_.showMessage(question);
        return true;
    }
    if (review_) return true; // the review writes nothing: its rows show each such barcode
    zavron::Box box = zavron::box(question, QString(), zavron::style::QuestionYesNo);
    box.defaultButton = zavron::Answer::No;
    return v_.askBox(box) == zavron::Answer::Yes;
}

namespace {

QString quoted(const QString& s) {
    return QStringLiteral("\"%1\"").arg(s);
}

// A reference text and whether its table holds it.
QString reference(const QString& text, bool found, const char* missing) {
    return found ? quoted(text) : QStringLiteral("%1 %2").arg(quoted(text), QString::fromUtf8(missing));
}

// The group: found, or no group (and the text not found).
QString group(const goods::GoodsRow& g) {
    if (g.groupFound) return quoted(g.groupText);
    if (g.groupText.isEmpty()) return QStringLiteral("без группы");
    return QStringLiteral("без группы (%1 не найдена)").arg(quoted(g.groupText));
}

} // namespace

void GoodsUpload::addReviewRow(const goods::GoodsRow& g) {
    ReviewRow r;
    r.row = g.row;
    r.action = QString::fromLatin1(goods::actionKey(g.action));
    switch (g.action) {
    case goods::Action::Skip:
        ++review_->skips;
        r.detail = g.failure;
        break;
    case goods::Action::Insert:
        ++review_->inserts;
        r.barcode = g.barcodeMade ? QStringLiteral("будет создан") : g.offeredBarcode;
        r.barcodeNote = g.barcodeNote;
        r.name = g.name;
        r.unit = reference(g.unitText, g.unitFound, "нет в справочнике");
        r.warranty = reference(g.warrantyText, g.warrantyFound, "нет в справочнике");
        r.group = group(g);
        r.article = g.article;
        r.comment = g.comment;
        r.price = g.price ? goods::priceText(*g.price, separator_) : QString();
        break;
    case goods::Action::Update:
    case goods::Action::Unchanged:
        (g.action == goods::Action::Update ? review_->updates : review_->unchanged) += 1;
        r.barcode = g.offeredBarcode;
        r.barcodeNote = g.barcodeNote;
        r.name = g.nameGiven ? g.name : QString();
        r.unit = g.unitGiven ? reference(g.unitText, g.unitFound, "нет в справочнике") : QString();
        r.warranty =
            g.warrantyGiven ? reference(g.warrantyText, g.warrantyFound, "нет в справочнике") : QString();
        r.group = g.groupGiven ? group(g) : QString();
        r.article = g.articleGiven ? g.article : QString();
        r.comment = g.commentGiven ? g.comment : QString();
        r.price = g.price ? goods::priceText(*g.price, separator_) : QString();
        r.detail = g.action == goods::Action::Update ? g.changes.join(QStringLiteral("; "))
                                                     : QStringLiteral("значения товара совпадают");
        break;
    }
    review_->rows.push_back(std::move(r));
}

void GoodsUpload::run() {
    report_ = UploadReport();
    const bool updateExisting = f_.uploadOptions.updateExisting;
    report_.updateExisting = updateExisting;
    QString& specialGroup = f_.state().specialGroup;
    if (specialGroup.isEmpty()) specialGroup = QStringLiteral("0");
    v_.lblSpecGroop().setText(specialGroup);
    if (!f_.ControlTransaction(NoTransaction, tx::Begin)) return; // not connected: the check has reported it

    const HandlerWorkbook book = f_.workbook();
    separator_ = QString::fromStdString(book.regional().decimalSeparator);
    const ColumnMap& map = f_.columns();
    if (map.name() < 1) {
        if (!review_) drawOneIdentifier();
        report_.message = QStringLiteral("Не выбрана колонка с наименованием");
        v_.showMessage(report_.message);
        return;
    }
    // The defaults cannot change during the upload: the progress dialog
    // keeps the window from taking input.
    goods::Defaults defaults{v_.CB_Spr_Izm().chosenText(), v_.CB_Spr_Warranty().chosenText(),
                             v_.CB_SprGroup().chosenText(), specialGroup};
    if (review_) {
        defaults.assumedUnits = f_.uploadOptions.assumedUnits;
        defaults.assumedWarranties = f_.uploadOptions.assumedWarranties;
        defaults.assumedGroups = f_.uploadOptions.assumedGroups;
    }
    goods::GoodsRows rows(f_, book,
                          {map.name(), map.barcode(), map.unit(), map.warranty(), map.article(),
                           map.comment(), map.group(), map.price()},
                          defaults);
    const std::int64_t firstRow = f_.state().firstDataRow();

    // The goods items that hold the workbook's barcodes, read before the
    // first row in a few statements; the plan follows what the upload does
    // to them from there.
    goods::HeldBarcodes held;
    goods::ReferenceNames names;
    try {
        std::int64_t end = firstRow;
        while (end <= std::int64_t(book.book().maxRow()) && !book.isEmpty(end, map.name()))
            ++end;
        std::vector<QString> barcodes;
        atRow(firstRow, [&] { barcodes = rows.offeredBarcodes(int(firstRow), int(end)); });
        rows.readHolders(held, barcodes, updateExisting);
        if (review_ && updateExisting) rows.readReferenceNames(names);
    } catch (const goods::UploadStopped& stop) {
        report_.message =
            stop.reason.isEmpty() ? QStringLiteral("нет соединения с базой данных") : stop.reason;
        if (!stop.reason.isEmpty()) v_.showError(report_.message);
        return;
    }
    report_.heldBarcodes = held.heldCount();
    if (!updateExisting && held.heldCount() > 0 && !goOnWithHeld(held.heldCount())) {
        report_.declined = true;
        return;
    }
    goods::Planner planner({updateExisting, separator_}, held, review_ ? &names : nullptr);

    // The progress dialog is open from here to the final box, and is closed
    // also when an error ends the upload.
    RowWalk walk(book, firstRow, map.name(), v_.progress(),
                 review_ ? QStringLiteral("Проверка загрузки") : QStringLiteral("Загрузка товаров"));
    settled_ = int(firstRow - 1);
    report_.firstEmptyRow = int(walk.firstEmptyRow());
    report_.namedBelow = walk.namedBelow();

    // From here every call that waits on the server keeps the operator in
    // control (fbkit's wait handler); the connection's number is learnt so
    // that a later check can tell when the server has ended a connection
    // given up.
    fbkit::Database& db = f_.IBDatabase1;
    try {
        db.learnAttachmentId();
    } catch (const fbkit::Error&) {
        // The check after a give-up then trusts the first answer.
    }
    db.setWaitHandler([this](int elapsedMs) { return onWait(elapsedMs); });
    struct ClearHandler {
        fbkit::Database& db;
        ~ClearHandler() { db.setWaitHandler({}); }
    } clearHandler{db};

    const goods::OutcomeSink sink = [this](const goods::RowOutcome& o) { take(o); };
    const int batch = f_.uploadOptions.batchRows;
    std::unique_ptr<goods::RowWriter> writer = review_ ? goods::makeReviewWriter(sink)
                                               : batch > 0
                                                   ? goods::makeBatchWriter(f_, specialGroup, batch, sink)
                                                   : goods::makeRowWriter(f_, specialGroup, sink);
    try {
        const std::int64_t cancelledAt = walk.run(
            [&](std::int64_t row) {
                goods::GoodsRow resolved = rows.resolve(int(row));
                planner.decide(resolved);
                if (review_) addReviewRow(resolved);
                writer->add(resolved);
            },
            [&] { return int(report_.notLoaded.size()); });
        if (cancelledAt) {
            report_.interrupted = true;
            report_.stopReason = QStringLiteral("остановлена оператором");
        }
        writer->finish();
    } catch (const goods::UploadStopped& stop) {
        report_.interrupted = true;
        report_.stopReason =
            stop.reason.isEmpty() ? QStringLiteral("нет соединения с базой данных") : stop.reason;
    }
    // The reading transaction of the lookups is not left open.
    try {
        if (f_.trReading.active()) f_.trReading.commit();
    } catch (const fbkit::Error&) {
        try {
            f_.trReading.setInactive();
        } catch (const fbkit::Error&) {
        }
    }
    if (!report_.unconfirmed.empty() || db.givenUp()) checkUnconfirmed();
    db.setWaitHandler({});
    // Stopped: the rows after the last one whose outcome is known were
    // never tried (in a batch, the rows taken but not yet sent).
    if (report_.interrupted) {
        report_.stoppedAfterRow = settled_;
        report_.notProcessed = int(walk.firstEmptyRow() - 1) - settled_;
    }
    walk.close();
    report_.finished = true;
    if (review_) {
        review_->ran = true;
        review_->report = report_;
        v_.showReview(*review_);
    } else {
        v_.showReport(report_.title(), report_.details());
    }
}

} // namespace

QString UploadReport::title() const {
    QString text =
        interrupted
            ? QStringLiteral("Загрузка прервана после строки %1: %2").arg(stoppedAfterRow).arg(stopReason)
            : QStringLiteral("Загрузка завершена");
    if (namedBelow > 0)
        text +=
            QStringLiteral("\nНиже первой пустой строки (строка %1) есть строки с наименованием: %2, они не "
                           "загружены")
                .arg(firstEmptyRow)
                .arg(namedBelow);
    return text;
}

QString UploadReport::details() const {
    QString text = QStringLiteral("Загружено строк: %1\nНе загружено строк: %2\nСгенерировано штрихкодов: %3")
                       .arg(loaded)
                       .arg(notLoaded.size())
                       .arg(barcodesGenerated);
    if (updateExisting)
        text += QStringLiteral("\nОбновлено товаров: %1\nБез изменений: %2").arg(updated).arg(unchanged);
    const auto unknown = std::count_if(unconfirmed.begin(), unconfirmed.end(),
                                       [](const Unconfirmed& u) { return u.check == Unconfirmed::Unknown; });
    if (unknown > 0) text += QStringLiteral("\nНе подтверждено строк: %1").arg(unknown);
    if (interrupted) text += QStringLiteral("\nНе обработано строк: %1").arg(notProcessed);
    if (!notLoaded.empty()) {
        text += QStringLiteral("\nНе загружены:");
        for (const Row& r : notLoaded)
            text += QStringLiteral("\nСтрока %1: %2").arg(r.row).arg(r.reason);
    }
    if (!unconfirmed.empty()) {
        text += QStringLiteral("\nНе подтверждены (сервер не ответил на запись):");
        for (const Unconfirmed& u : unconfirmed)
            text += QStringLiteral("\nСтрока %1: %2, не подтверждено%3")
                        .arg(u.row)
                        .arg(u.updated ? QStringLiteral("обновление товара")
                                       : QStringLiteral("идентификатор %1").arg(u.id))
                        .arg(u.check == Unconfirmed::Present ? QStringLiteral("; проверка: загружена")
                             : u.check == Unconfirmed::Absent ? QStringLiteral("; проверка: не загружена")
                                                              : QStringLiteral("; проверить не удалось"));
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

QString heldBarcodesQuestion(int held) {
    return QStringLiteral(
               "В базе уже есть товары с %1 штрихкодами из файла. Эти строки будут добавлены как новые "
               "товары с новыми штрихкодами. Продолжить?")
        .arg(held);
}

QString ReviewRow::line() const {
    QStringList parts;
    auto add = [&](const char* label, const QString& value) {
        if (!value.isEmpty()) parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(label), value);
    };
    if (action == QLatin1String("skip")) return detail;
    parts << QStringLiteral("штрихкод %1 (%2)").arg(barcode, barcodeNote);
    if (action == QLatin1String("insert")) {
        add("наименование", QStringLiteral("\"%1\"").arg(name));
        add("ед. изм.", unit);
        add("гарантия", warranty);
        add("группа", group);
        add("артикул", QStringLiteral("\"%1\"").arg(article));
        add("комментарий", QStringLiteral("\"%1\"").arg(comment));
        add("цена", price);
    } else {
        if (!detail.isEmpty()) parts << detail;
    }
    return parts.join(QStringLiteral("; "));
}

namespace {

// Runs `work` unless a review or an upload is already running (a second press
// then does nothing); the flag is down again however `work` ends.
template <class Work> void unlessUploading(bool& uploading, Work&& work) {
    if (uploading) return;
    uploading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{uploading};
    work();
}

} // namespace

void Form::B_ReviewClick() {
    unlessUploading(uploading_, [&] {
        lastReview_ = ReviewResult();
        GoodsUpload(*this, lastReview_.report, &lastReview_).run();
    });
}

void Form::B_UploadClick() {
    unlessUploading(uploading_, [&] {
        GoodsUpload(*this, lastUpload_).run();
        // The choices that loaded rows are kept for the next file with the
        // same headers.
        if (lastUpload_.loaded > 0) rememberChoices();
    });
}

} // namespace catloader

#include "goods/RowWriter.h"

#include "Form.h"
#include "database/Statements.h"
#include "goods/Price.h"

#include <array>
#include <deque>
#include <map>

namespace catloader::goods {

namespace {

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QChar(13), QChar(32));
    text.replace(QChar(10), QChar(32));
    return text;
}

using Row = std::vector<fbkit::Field>;

// A query for one of the writers' statements on the writing transaction. The
// blocks' texts go to the server as written (their ":name" are variables of
// the block); a statement that gives one row runs in one round trip.
void setUp(fbkit::Query& q, const std::string& text, bool singleRow) {
    q.setParamCheck(false);
    q.setSingleRow(singleRow);
    q.setSql(text);
}

Row readRow(const fbkit::Query& q) {
    Row row;
    for (int i = 0; i < q.fieldCount(); ++i)
        row.push_back(q.field(i));
    return row;
}

// Runs a statement that gives one row and returns that row.
Row executeOne(fbkit::Query& q, std::vector<fbkit::Value> params) {
    q.close();
    q.setParams(std::move(params));
    q.open();
    Row row = readRow(q);
    q.close();
    return row;
}

// Runs a statement that gives rows and reads them all, in one call.
std::vector<Row> fetchAll(fbkit::Query& q, std::vector<fbkit::Value> params) {
    q.close();
    q.setParams(std::move(params));
    return q.openAll();
}

fbkit::Value textOrNull(const QString& s) {
    return s.isEmpty() ? fbkit::Value() : sql::text(s);
}

fbkit::Value priceOrNull(const std::optional<std::int64_t>& p) {
    return p ? fbkit::Value(priceParam(*p)) : fbkit::Value();
}

// An update's parameters: B, M, NAME, UNIT, WARRANTY, ARTICLE, CMT, PARENT, PRICE.
std::vector<fbkit::Value> updateParams(const GoodsRow& r) {
    const UpdateValues& u = r.update;
    int mask = 0;
    mask |= u.name ? sql::update::Name : 0;
    mask |= u.unitId ? sql::update::Unit : 0;
    mask |= u.warrantyId ? sql::update::Warranty : 0;
    mask |= u.article ? sql::update::Article : 0;
    mask |= u.comment ? sql::update::Comment : 0;
    mask |= u.groupGiven ? sql::update::Group : 0;
    mask |= u.price ? sql::update::Price : 0;
    return {sql::text(r.offeredBarcode),
            mask,
            u.name ? sql::text(*u.name) : fbkit::Value(),
            u.unitId ? fbkit::Value(*u.unitId) : fbkit::Value(),
            u.warrantyId ? fbkit::Value(*u.warrantyId) : fbkit::Value(),
            u.article ? sql::text(*u.article) : fbkit::Value(),
            u.comment ? sql::text(*u.comment) : fbkit::Value(),
            u.groupGiven && u.groupId != 0 ? fbkit::Value(u.groupId) : fbkit::Value(),
            priceOrNull(u.price)};
}

// An update that found not exactly one item holding the barcode (another
// client changed the goods since the upload read them).
RowOutcome notOneHolder(const GoodsRow& row, std::int64_t holders) {
    const QString why =
        holders == 0 ? QStringLiteral("товара со штрихкодом %1 уже нет").arg(row.offeredBarcode)
                     : QStringLiteral("штрихкод %1 есть у %2 товаров").arg(row.offeredBarcode).arg(holders);
    return {RowOutcome::NotLoaded,
            row.row,
            0,
            false,
            false,
            why,
            QStringLiteral("Строка %1: %2, строка не загружена").arg(row.row).arg(why)};
}

RowOutcome notLoaded(const GoodsRow& row) {
    return {RowOutcome::NotLoaded, row.row, 0, false, false, row.failure, row.failureBox};
}

RowOutcome refused(int row, int id, const fbkit::Error& e) {
    const QString message = QString::fromUtf8(e.what());
    return {RowOutcome::NotLoaded, row, id, false, false, oneLine(message), message};
}

// The operator's Cancel reached the server during the call.
bool cancelled(const fbkit::Error& e) {
    return e.code() == fbkit::kIscCancelled;
}

// A row that a fault of the whole upload failed: the upload's headline says
// why, the row gets no box of its own.
RowOutcome quiet(RowOutcome o) {
    o.box.clear();
    return o;
}

// What both writers share: the window's writing transaction, begun once and
// carried on by commits that keep its context, and the identifiers that rows
// not written spend.
class WriterBase : public RowWriter {
protected:
    WriterBase(Form& form, const QString& specGroup, const OutcomeSink& sink)
        : f_(form), spec_(specGroup), sink_(sink), spend_(form.IBDatabase1, form.trWriting) {
        setUp(spend_, sql::SpendGoodsIds, true);
    }

    fbkit::Transaction& tr() { return f_.trWriting; }

    // The writing transaction, begun as the bracket begins a writing step:
    // one left active by anything else is rolled back first.
    void begin() {
        if (tr().active()) return;
        try {
            tr().setInactive();
            if (!f_.ControlTransaction(tx::Writing, tx::Begin)) throw UploadStopped{};
        } catch (const fbkit::Error& e) {
            stopOn(e);
            throw;
        }
    }

    // A fault that fails every later row ends the upload; the transactions
    // of a connection that is gone are dropped.
    void stopOn(const fbkit::Error& e) {
        if (const std::optional<QString> reason = fatalFault(e)) {
            abandon();
            throw UploadStopped{*reason};
        }
    }
    void abandon() {
        for (fbkit::Transaction* t : {&f_.trWriting, &f_.trReading}) {
            try {
                t->setInactive();
            } catch (...) {
            }
        }
    }

    void settle() {
        try {
            if (skipped_ > 0) {
                begin();
                executeOne(spend_, {skipped_});
                skipped_ = 0;
            }
            if (tr().active()) tr().commit();
        } catch (const fbkit::Error& e) {
            stopOn(e);
            throw;
        }
    }

    std::vector<fbkit::Value> rowParams(const GoodsRow& r, int skip, fbkit::Value given) const {
        return {skip,
                std::move(given),
                sql::text(r.name),
                textOrNull(r.offeredBarcode),
                r.unitId,
                r.warrantyId,
                sql::text(r.article),
                sql::text(r.comment),
                r.groupId == 0 ? fbkit::Value() : fbkit::Value(r.groupId),
                sql::text(spec_),
                priceOrNull(r.price)};
    }

    Form& f_;
    QString spec_;
    OutcomeSink sink_;
    fbkit::Query spend_;
    // Rows since the last draw that spent an identifier without a statement.
    int skipped_ = 0;
};

// Each row's insert committed on its own, in one round trip for the row's
// statement (identifier, barcode check, barcode, insert) and one for the
// commit, which keeps the transaction's context so that no start is needed.
class PerRowWriter : public WriterBase {
public:
    PerRowWriter(Form& form, const QString& specGroup, const OutcomeSink& sink)
        : WriterBase(form, specGroup, sink), write_(form.IBDatabase1, form.trWriting),
          update_(form.IBDatabase1, form.trWriting) {
        setUp(write_, sql::WriteGoodsRow, true);
        setUp(update_, sql::updateGoodsRow(), true);
    }

    void add(const GoodsRow& row) override {
        if (!row.writable()) {
            ++skipped_;
            sink_(notLoaded(row));
            return;
        }
        if (row.action == Action::Unchanged) {
            sink_({RowOutcome::Unchanged, row.row});
            return;
        }
        if (row.action == Action::Update) {
            updateRow(row);
            return;
        }
        begin();
        Row out;
        try {
            out = executeOne(write_, rowParams(row, skipped_, {}));
        } catch (const fbkit::Error& e) {
            // The statement drew the row's identifier before the server
            // refused the row; nothing of the row stays.
            skipped_ = 0;
            // Cancelled: nothing of the row stays, and it counts as not
            // tried; after any other fault of the whole upload it is not loaded.
            if (fatalFault(e) && !cancelled(e)) sink_(quiet(refused(row.row, 0, e)));
            stopOn(e);
            sink_(refused(row.row, 0, e));
            return;
        }
        skipped_ = 0;
        const int id = int(out.at(0).asInt64());
        try {
            tr().commitRetaining();
        } catch (const fbkit::Error& e) {
            // The commit was sent: whether it was carried out only the
            // server knows (a Cancel that reached it may have come too late).
            if (connectionLost(e) || cancelled(e))
                sink_({RowOutcome::Unconfirmed, row.row, id, out.at(1).asInt64() == 1});
            else if (fatalFault(e))
                sink_(quiet(refused(row.row, id, e)));
            stopOn(e);
            // The row's work is undone; the next row begins anew.
            try {
                tr().rollback();
            } catch (const fbkit::Error& again) {
                stopOn(again);
            }
            sink_(refused(row.row, id, e));
            return;
        }
        sink_({RowOutcome::Loaded, row.row, id, out.at(1).asInt64() == 1});
    }

    void finish() override { settle(); }

private:
    // An update, committed as an insert is: one statement, one commit that
    // keeps the transaction's context. No identifier is drawn.
    void updateRow(const GoodsRow& row) {
        begin();
        std::int64_t holders = 0;
        try {
            holders = executeOne(update_, updateParams(row)).at(0).asInt64();
        } catch (const fbkit::Error& e) {
            // Cancelled: nothing of the row stays, and it counts as not tried.
            if (fatalFault(e) && !cancelled(e)) sink_(quiet(refused(row.row, 0, e)));
            stopOn(e);
            sink_(refused(row.row, 0, e));
            return;
        }
        if (holders != 1) {
            sink_(notOneHolder(row, holders));
            return;
        }
        try {
            tr().commitRetaining();
        } catch (const fbkit::Error& e) {
            // The commit was sent: whether it was carried out only the
            // server knows.
            if (connectionLost(e) || cancelled(e)) {
                RowOutcome o{RowOutcome::Unconfirmed, row.row};
                o.updated = true;
                sink_(o);
            } else if (fatalFault(e)) {
                sink_(quiet(refused(row.row, 0, e)));
            }
            stopOn(e);
            try {
                tr().rollback();
            } catch (const fbkit::Error& again) {
                stopOn(again);
            }
            sink_(refused(row.row, 0, e));
            return;
        }
        RowOutcome o{RowOutcome::Loaded, row.row};
        o.updated = true;
        sink_(o);
    }

    fbkit::Query write_;
    fbkit::Query update_;
};

// Rows committed in transactions of at most N rows. The rows are sent in
// blocks of BlockRows, each row in a sub-block of its own; a row the server
// refuses is undone alone, and is then sent again by itself, under the
// identifier already drawn for it, so that its report carries the server's
// own text, as the per-row writer's does.
//
// A block is sent as soon as its rows are known and the writer returns
// without waiting for it: the next rows are read and resolved, and the next
// block is built and queued, while the server writes. At most two blocks are
// out at a time; their answers are taken in order before the commit, and the
// rows' outcomes are told after the commit, in the rows' order.
class BatchWriter : public WriterBase {
public:
    BatchWriter(Form& form, const QString& specGroup, int batchRows, const OutcomeSink& sink)
        : WriterBase(form, specGroup, sink), batchRows_(std::max(1, batchRows)),
          single_(form.IBDatabase1, form.trWriting),
          singleUpdate_(form.IBDatabase1, form.trWriting), blocks_{{{form.IBDatabase1, form.trWriting},
                                                                    {form.IBDatabase1, form.trWriting}}},
          updateBlocks_(form.IBDatabase1, form.trWriting), fullBlock_(sql::writeGoodsRows(BlockRows)) {
        setUp(single_, sql::WriteGoodsRow, true);
        setUp(singleUpdate_, sql::updateGoodsRow(), true);
        for (fbkit::Query& q : blocks_)
            setUp(q, {}, false);
        setUp(updateBlocks_, {}, false);
    }

    void add(const GoodsRow& row) override {
        held_.push_back(row);
        classify(held_.back());
        if (writable_.size() - sent_ >= std::size_t(BlockRows)) {
            try {
                send();
            } catch (const fbkit::Error& e) {
                failBatch(e, false);
                throw;
            }
        }
        if (int(held_.size()) >= batchRows_) flush();
    }

    void finish() override {
        flush();
        settle();
    }

private:
    // A row's outcome as far as it is known before the server answers, and
    // the identifiers that rows not written spend.
    void classify(const GoodsRow& r) {
        const std::size_t i = held_.size() - 1;
        if (r.writable() && r.action == Action::Unchanged) {
            out_.push_back({RowOutcome::Unchanged, r.row});
        } else if (r.writable() && r.action == Action::Update) {
            updates_.push_back(i);
            out_.push_back({RowOutcome::Unconfirmed, r.row});
            out_.back().updated = true;
        } else if (r.writable()) {
            writable_.push_back(i);
            skips_.push_back(skipped_);
            skipped_ = 0;
            out_.push_back({RowOutcome::Unconfirmed, r.row});
        } else {
            out_.push_back(notLoaded(r));
            ++skipped_;
        }
    }

    // Sends the next block of writable rows; with two blocks out, the first
    // is taken first.
    void send() {
        const std::size_t from = sent_;
        const std::size_t count = std::min<std::size_t>(BlockRows, writable_.size() - from);
        if (count == 0) return;
        std::vector<fbkit::Value> params{sql::text(spec_)};
        params.reserve(1 + count * sql::GoodsBlockRowParams);
        for (std::size_t k = from; k < from + count; ++k) {
            const GoodsRow& r = held_[writable_[k]];
            params.insert(params.end(),
                          {skips_[k], sql::text(r.name), textOrNull(r.offeredBarcode), r.unitId, r.warrantyId,
                           sql::text(r.article), sql::text(r.comment),
                           r.groupId == 0 ? fbkit::Value() : fbkit::Value(r.groupId), priceOrNull(r.price)});
        }
        if (flights_.size() == blocks_.size()) take();
        begin();
        fbkit::Query& q = block(int(count));
        q.setParams(std::move(params));
        q.startAll();
        flights_.push_back({&q, from, count});
        sent_ = from + count;
    }

    // The answer of the first block out: each row loaded, or refused and
    // sent again by itself.
    void take() {
        const Flight f = flights_.front();
        flights_.pop_front();
        const auto [q, from, count] = f;
        const std::vector<Row> rows = q->takeAll();
        if (rows.size() != 1 || rows[0].size() != 2 + count)
            throw fbkit::Error("Сервер вернул не весь ответ на блок строк");
        const Row& result = rows[0];
        const std::int64_t made = result[0].asInt64(), failed = result[1].asInt64();
        for (std::size_t k = from; k < from + count; ++k) {
            const std::int64_t bit = std::int64_t(1) << (k - from);
            const fbkit::Field& id = result[2 + (k - from)];
            RowOutcome& o = out_[writable_[k]];
            o.id = int(id.asInt64());
            if (!(failed & bit)) {
                o.kind = RowOutcome::Loaded;
                o.barcodeMade = (made & bit) != 0;
            } else {
                retry(held_[writable_[k]], o, id.isNull());
            }
        }
    }

    void flush() {
        if (held_.empty()) return;
        bool committing = false;
        try {
            while (sent_ < writable_.size())
                send();
            while (!flights_.empty())
                take();
            // The updates after the inserts: an item this batch inserted may be
            // the one a later row updates; an update changes no barcode, so
            // no insert depends on it.
            if (!updates_.empty()) begin();
            for (std::size_t from = 0; from < updates_.size(); from += BlockRows) {
                const std::size_t count = std::min<std::size_t>(BlockRows, updates_.size() - from);
                std::vector<fbkit::Value> params;
                params.reserve(count * sql::UpdateRowParams);
                for (std::size_t k = from; k < from + count; ++k) {
                    std::vector<fbkit::Value> p = updateParams(held_[updates_[k]]);
                    params.insert(params.end(), std::make_move_iterator(p.begin()),
                                  std::make_move_iterator(p.end()));
                }
                const std::vector<Row> rows = fetchAll(updateBlock(int(count)), std::move(params));
                for (const Row& result : rows) {
                    const std::size_t k = from + std::size_t(result.at(0).asInt64()) - 1;
                    const GoodsRow& r = held_[updates_.at(k)];
                    RowOutcome& o = out_[updates_[k]];
                    if (result.at(2).asInt64() != 0)
                        retryUpdate(r, o);
                    else if (result.at(1).asInt64() != 1)
                        o = notOneHolder(r, result.at(1).asInt64());
                    else
                        o.kind = RowOutcome::Loaded;
                }
            }
            if (tr().active()) {
                committing = true;
                tr().commitRetaining();
            }
        } catch (const fbkit::Error& e) {
            failBatch(e, committing);
            throw;
        }
        for (const RowOutcome& o : out_)
            sink_(o);
        clearBatch();
    }

    // The batch in flight, when a call failed. Its rows are in the database
    // only if the commit was carried out: when the commit was sent and not
    // answered (or a Cancel reached it) only the server knows. Before the
    // commit nothing of the batch stays: after a Cancel its rows count as
    // not tried, after any other fault of the whole upload as not loaded. A
    // row refused or not writable stays so. A fault of the whole upload ends
    // it (stopOn); the caller raises any other error again.
    void failBatch(const fbkit::Error& e, bool committing) {
        if (fatalFault(e)) {
            const bool unknown = committing && (connectionLost(e) || cancelled(e));
            if (unknown || !cancelled(e)) {
                for (RowOutcome& o : out_) {
                    if (o.kind == RowOutcome::NotLoaded || o.kind == RowOutcome::Unchanged) continue;
                    if (unknown)
                        o.kind = RowOutcome::Unconfirmed;
                    else
                        o = quiet(refused(o.row, o.id, e));
                }
                for (const RowOutcome& o : out_)
                    sink_(o);
            }
            clearBatch();
        }
        stopOn(e);
    }

    void clearBatch() {
        held_.clear();
        out_.clear();
        writable_.clear();
        skips_.clear();
        updates_.clear();
        sent_ = 0;
        for (const Flight& f : flights_)
            f.query->close(); // the rows of a block not taken are let go
        flights_.clear();
    }

    // A row the block refused, sent again by itself for the server's text.
    // notDrawn: the block's draw of the identifier itself failed; the row
    // then draws again, and fails again with the server's text.
    void retry(const GoodsRow& row, RowOutcome& o, bool notDrawn) {
        try {
            const Row result =
                executeOne(single_, rowParams(row, 0, notDrawn ? fbkit::Value() : fbkit::Value(o.id)));
            o.id = int(result.at(0).asInt64());
            o.kind = RowOutcome::Loaded;
            o.barcodeMade = result.at(1).asInt64() == 1;
        } catch (const fbkit::Error& e) {
            if (fatalFault(e)) throw;
            o = refused(row.row, o.id, e);
        }
    }

    // An update the block refused, sent again by itself for the server's text.
    void retryUpdate(const GoodsRow& row, RowOutcome& o) {
        try {
            const std::int64_t holders = executeOne(singleUpdate_, updateParams(row)).at(0).asInt64();
            if (holders != 1)
                o = notOneHolder(row, holders);
            else
                o.kind = RowOutcome::Loaded;
        } catch (const fbkit::Error& e) {
            if (fatalFault(e)) throw;
            o = refused(row.row, 0, e);
        }
    }

    // The blocks for `rows` rows; each query keeps the statements of its last
    // texts, so the full block and a shorter last one are prepared once each.
    fbkit::Query& updateBlock(int rows) {
        std::string text = sql::updateGoodsRows(rows);
        if (updateBlocks_.sql() != text) updateBlocks_.setSql(text);
        return updateBlocks_;
    }

    // A query with no block out.
    fbkit::Query& block(int rows) {
        fbkit::Query* q = &blocks_[0];
        for (const Flight& f : flights_)
            if (f.query == q) q = &blocks_[1];
        if (rows == BlockRows) {
            if (q->sql() != fullBlock_) q->setSql(fullBlock_);
        } else if (std::string text = sql::writeGoodsRows(rows); q->sql() != text) {
            q->setSql(text);
        }
        return *q;
    }

    int batchRows_;
    // The batch: its rows, their outcomes so far, the writable rows (indexes
    // into held_) with the identifiers spent before each, the updates, and
    // how many writable rows were sent; the blocks out, oldest first.
    std::vector<GoodsRow> held_;
    std::vector<RowOutcome> out_;
    std::vector<std::size_t> writable_;
    std::vector<int> skips_;
    std::vector<std::size_t> updates_;
    std::size_t sent_ = 0;
    struct Flight {
        fbkit::Query* query;
        std::size_t from, count; // the block's first writable row, and how many
    };
    std::deque<Flight> flights_;
    fbkit::Query single_, singleUpdate_;
    std::array<fbkit::Query, 2> blocks_;
    fbkit::Query updateBlocks_;
    const std::string fullBlock_;
};

// The review: nothing is written, each row gets the outcome its plan foresees.
class ReviewWriter : public RowWriter {
public:
    explicit ReviewWriter(const OutcomeSink& sink) : sink_(sink) {}
    void add(const GoodsRow& row) override {
        if (!row.writable()) {
            sink_(notLoaded(row));
            return;
        }
        RowOutcome o{RowOutcome::Loaded, row.row};
        switch (row.action) {
        case Action::Unchanged:
            o.kind = RowOutcome::Unchanged;
            break;
        case Action::Update:
            o.updated = true;
            break;
        default:
            o.barcodeMade = row.barcodeMade;
            break;
        }
        sink_(o);
    }
    void finish() override {}

private:
    OutcomeSink sink_;
};

} // namespace

std::unique_ptr<RowWriter> makeRowWriter(Form& form, const QString& specGroup, const OutcomeSink& sink) {
    return std::make_unique<PerRowWriter>(form, specGroup, sink);
}

std::unique_ptr<RowWriter> makeReviewWriter(const OutcomeSink& sink) {
    return std::make_unique<ReviewWriter>(sink);
}

std::unique_ptr<RowWriter> makeBatchWriter(Form& form, const QString& specGroup, int batchRows,
                                           const OutcomeSink& sink) {
    return std::make_unique<BatchWriter>(form, specGroup, batchRows, sink);
}

} // namespace catloader::goods

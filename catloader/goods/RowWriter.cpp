#include "goods/RowWriter.h"

#include "Form.h"
#include "database/Statements.h"
#include "goods/Price.h"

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
                sink_({RowOutcome::Unconfirmed, row.row, id, out.at(2).asInt64() == 1});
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
        sink_({RowOutcome::Loaded, row.row, id, out.at(2).asInt64() == 1});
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
class BatchWriter : public WriterBase {
public:
    BatchWriter(Form& form, const QString& specGroup, int batchRows, const OutcomeSink& sink)
        : WriterBase(form, specGroup, sink), batchRows_(std::max(1, batchRows)),
          single_(form.IBDatabase1, form.trWriting), singleUpdate_(form.IBDatabase1, form.trWriting),
          blocks_(form.IBDatabase1, form.trWriting), updateBlocks_(form.IBDatabase1, form.trWriting) {
        setUp(single_, sql::WriteGoodsRow, true);
        setUp(singleUpdate_, sql::updateGoodsRow(), true);
        setUp(blocks_, {}, false);
        setUp(updateBlocks_, {}, false);
    }

    void add(const GoodsRow& row) override {
        held_.push_back(row);
        if (int(held_.size()) >= batchRows_) flush();
    }

    void finish() override {
        flush();
        settle();
    }

private:
    void flush() {
        if (held_.empty()) return;
        std::vector<RowOutcome> out(held_.size());
        std::vector<std::size_t> writable, updates;
        std::vector<int> skips;
        int skip = skipped_;
        for (std::size_t i = 0; i < held_.size(); ++i) {
            if (held_[i].writable() && held_[i].action == Action::Unchanged) {
                out[i] = {RowOutcome::Unchanged, held_[i].row};
            } else if (held_[i].writable() && held_[i].action == Action::Update) {
                updates.push_back(i);
                out[i] = {RowOutcome::Unconfirmed, held_[i].row};
                out[i].updated = true;
            } else if (held_[i].writable()) {
                writable.push_back(i);
                skips.push_back(skip);
                skip = 0;
                out[i] = {RowOutcome::Unconfirmed, held_[i].row};
            } else {
                out[i] = notLoaded(held_[i]);
                ++skip;
            }
        }
        bool committing = false;
        try {
            begin();
            for (std::size_t from = 0; from < writable.size(); from += BlockRows) {
                const std::size_t count = std::min<std::size_t>(BlockRows, writable.size() - from);
                std::vector<fbkit::Value> params{sql::text(spec_)};
                params.reserve(1 + count * sql::GoodsBlockRowParams);
                for (std::size_t k = from; k < from + count; ++k) {
                    const GoodsRow& r = held_[writable[k]];
                    params.insert(params.end(),
                                  {skips[k], sql::text(r.name), textOrNull(r.offeredBarcode), r.unitId,
                                   r.warrantyId, sql::text(r.article), sql::text(r.comment),
                                   r.groupId == 0 ? fbkit::Value() : fbkit::Value(r.groupId),
                                   priceOrNull(r.price)});
                }
                const std::vector<Row> rows = fetchAll(block(int(count)), std::move(params));
                for (const Row& result : rows) {
                    const std::size_t k = from + std::size_t(result.at(0).asInt64()) - 1;
                    RowOutcome& o = out[writable.at(k)];
                    o.id = int(result.at(1).asInt64());
                    if (result.at(4).asInt64() == 0) {
                        o.kind = RowOutcome::Loaded;
                        o.barcodeMade = result.at(3).asInt64() == 1;
                    } else {
                        retry(held_[writable[k]], o);
                    }
                }
            }
            // The updates after the inserts: an item this batch inserted may be
            // the one a later row updates; an update changes no barcode, so
            // no insert depends on it.
            for (std::size_t from = 0; from < updates.size(); from += BlockRows) {
                const std::size_t count = std::min<std::size_t>(BlockRows, updates.size() - from);
                std::vector<fbkit::Value> params;
                params.reserve(count * sql::UpdateRowParams);
                for (std::size_t k = from; k < from + count; ++k) {
                    std::vector<fbkit::Value> p = updateParams(held_[updates[k]]);
                    params.insert(params.end(), std::make_move_iterator(p.begin()),
                                  std::make_move_iterator(p.end()));
                }
                const std::vector<Row> rows = fetchAll(updateBlock(int(count)), std::move(params));
                for (const Row& result : rows) {
                    const std::size_t k = from + std::size_t(result.at(0).asInt64()) - 1;
                    const GoodsRow& r = held_[updates.at(k)];
                    RowOutcome& o = out[updates[k]];
                    if (result.at(2).asInt64() != 0)
                        retryUpdate(r, o);
                    else if (result.at(1).asInt64() != 1)
                        o = notOneHolder(r, result.at(1).asInt64());
                    else
                        o.kind = RowOutcome::Loaded;
                }
            }
            committing = true;
            tr().commitRetaining();
            skipped_ = skip;
        } catch (const fbkit::Error& e) {
            // The batch in flight. Its rows are in the database only if
            // the commit was carried out: when the commit was sent and not
            // answered (or a Cancel reached it) only the server knows. Before
            // the commit nothing of the batch stays: after a Cancel its rows
            // count as not tried, after any other fault of the whole upload
            // as not loaded. A row refused or not writable stays so.
            if (fatalFault(e)) {
                const bool unknown = committing && (connectionLost(e) || cancelled(e));
                if (unknown || !cancelled(e)) {
                    for (RowOutcome& o : out) {
                        if (o.kind == RowOutcome::NotLoaded || o.kind == RowOutcome::Unchanged) continue;
                        if (unknown)
                            o.kind = RowOutcome::Unconfirmed;
                        else
                            o = quiet(refused(o.row, o.id, e));
                    }
                    for (const RowOutcome& o : out)
                        sink_(o);
                }
                held_.clear();
            }
            stopOn(e);
            throw;
        }
        for (const RowOutcome& o : out)
            sink_(o);
        held_.clear();
    }

    // A row the block refused, sent again by itself for the server's text.
    void retry(const GoodsRow& row, RowOutcome& o) {
        try {
            const Row result = executeOne(single_, rowParams(row, 0, o.id));
            o.kind = RowOutcome::Loaded;
            o.barcodeMade = result.at(2).asInt64() == 1;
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

    fbkit::Query& block(int rows) {
        std::string text = sql::writeGoodsRows(rows);
        if (blocks_.sql() != text) blocks_.setSql(text);
        return blocks_;
    }

    int batchRows_;
    std::vector<GoodsRow> held_;
    fbkit::Query single_, singleUpdate_;
    fbkit::Query blocks_, updateBlocks_;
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

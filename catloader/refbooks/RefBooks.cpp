// Value lists from the workbook and the reference upload: one implementation
// of each, run for the reference book whose button was pressed.

#include "Form.h"
#include "database/Statements.h"
#include "refbooks/ListedValues.h"
#include "refbooks/ReferenceBooks.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/HeaderLookup.h"

#include <QSet>

#include <optional>
#include <stdexcept>

namespace catloader {

namespace refbook {
// The value column is found by text equality for units, by value equality for
// warranty periods and groups. The upload recognises "Нет данных" for units
// and warranty periods; for groups it scans the header row for it.
const ReferenceBook Units{"units",
                          Field::Unit,
                          "Единицы измерения",
                          &MainView::LB_Izm,
                          &MainView::CB_Spr_Izm,
                          &MainView::B_Upload_EdIzm,
                          lookup::ListByText,
                          lookup::UploadField,
                          sql::CountUnitsByName,
                          sql::NextUnitId,
                          sql::InsertUnit,
                          sql::InsertReferenceEnding,
                          "Загрузка единиц измерения"};
const ReferenceBook Warranties{"warranties",
                               Field::Warranty,
                               "Гарантийный срок",
                               &MainView::LB_Warranty,
                               &MainView::CB_Spr_Warranty,
                               &MainView::B_Upload_Warranty,
                               lookup::ListByValue,
                               lookup::UploadField,
                               sql::CountWarrantiesByName,
                               sql::NextWarrantyId,
                               sql::InsertWarranty,
                               sql::InsertReferenceEnding,
                               "Загрузка гарантийных сроков"};
const ReferenceBook Groups{"groups",
                           Field::Group,
                           "Группа товара",
                           &MainView::LB_Group,
                           &MainView::CB_SprGroup,
                           &MainView::B_LoadGroup,
                           lookup::ListByValue,
                           lookup::UploadFieldNoDataScanned,
                           sql::CountGroupsByName,
                           sql::NextGroupId,
                           sql::InsertGroup,
                           sql::InsertGroupEnding,
                           "Загрузка групп товаров"};
} // namespace refbook

void Form::B_IzmFromFileClick() { listReferenceValues(refbook::Units); }
void Form::B_WarrantyFromFileClick() { listReferenceValues(refbook::Warranties); }
void Form::B_FromFileClick() { listReferenceValues(refbook::Groups); }
void Form::B_Upload_EdIzmClick() { uploadReferenceValues(refbook::Units); }
void Form::B_Upload_WarrantyClick() { uploadReferenceValues(refbook::Warranties); }
void Form::B_LoadGroupClick() { uploadReferenceValues(refbook::Groups); }

namespace {

constexpr std::int64_t FirstRow = 2; // row 1 holds the headers

// Data rows: from row 2 down to the first row whose name cell is empty.
bool isDataRow(const HandlerWorkbook& book, std::int64_t row, int nameColumn) {
    return row <= std::int64_t(book.book().maxRow()) && !book.isEmpty(row, nameColumn);
}

// Runs the work of one row; a cell that cannot be read (an error value, a
// value that cannot be compared) ends the handler with an error that names
// the row.
template <class Work>
void atRow(std::int64_t row, Work&& work) {
    try {
        work();
    } catch (const sheet::Error& e) {
        throw std::runtime_error(QStringLiteral("Строка %1: ").arg(row).toStdString() + e.what());
    }
}

// The upload reads cells of the name and value columns: a column that the
// header row does not have (or "Нет данных") ends it before any database
// step, with a text that says which.
void requireColumn(const ColumnMap& map, Field field, const char* caption) {
    const int column = map[field];
    if (column >= 1)
        return;
    const QString why = column == 0 ? QStringLiteral("Поле «%1»: выбрано «%2», колонки нет")
                                          .arg(QString::fromUtf8(caption), NoData)
                                    : QStringLiteral("Поле «%1»: в строке заголовков нет колонки «%2»")
                                          .arg(QString::fromUtf8(caption), map.chooser(field).chosenText());
    throw std::runtime_error(why.toStdString());
}

// The progress dialog, closed when the upload ends, also by an error.
struct OpenProgress {
    ProgressView& p;
    bool open = true;
    OpenProgress(ProgressView& progress, const QString& title, int total) : p(progress) { p.start(title, total); }
    void close() {
        if (open)
            p.finish();
        open = false;
    }
    ~OpenProgress() { close(); }
};

enum class Lookup { Found, Inserted, Failed, Refused, Undecided };

} // namespace

// The value list: the distinct values of the value column, in the order of
// their first rows, each as the cell text of its first occurrence, in the
// list box and as the choices of the default chooser. Nothing is written to
// the database.
void Form::listReferenceValues(const ReferenceBook& ref) {
    HandlerWorkbook book(view_);
    ListBoxView& list = (view_.*ref.listBox)();
    ChooserView& defaults = (view_.*ref.defaults)();
    list.clear();
    defaults.clear();
    headerLookup(view_, book, Field::Name, lookup::ListByText);
    headerLookup(view_, book, ref.field, ref.listRule);

    const ColumnMap map(view_);
    const int nameColumn = map.name();
    const int valueColumn = map[ref.field];
    if (nameColumn >= 1 && valueColumn >= 1) {
        ListedValues listed(book.regional());
        for (std::int64_t r = FirstRow; isDataRow(book, r, nameColumn); ++r) {
            atRow(r, [&] {
                const sheet::CellValue v = book.cell(r, valueColumn);
                if (sheet::isEmpty(v) || listed.contains(v))
                    return;
                const QString text = book.text(v);
                listed.add(text.toStdString());
                list.addItem(text);
                defaults.addItem(text);
            });
        }
    }
    book.close();
    (view_.*ref.upload)().setEnabled(true);
}

// The upload: every value of the value column that the table does not hold
// is inserted with a new identifier, each insert committed on its own, so an
// error on one value is shown and the next rows still load. A value found or
// inserted earlier in this run is not looked up again: the server would find
// it. A value whose lookup or insert failed is tried again in its next row.
void Form::uploadReferenceValues(const ReferenceBook& ref) {
    lastReferenceUpload_ = {};
    ReferenceUploadResult& result = lastReferenceUpload_;
    HandlerWorkbook book(view_);
    headerLookup(view_, book, Field::Name, lookup::UploadName);
    headerLookup(view_, book, ref.field, ref.uploadRule);

    const ColumnMap map(view_);
    requireColumn(map, Field::Name, "Наименование товара");
    requireColumn(map, ref.field, ref.fieldCaption);
    const int nameColumn = map.name();
    const int valueColumn = map[ref.field];

    int total = 0;
    while (isDataRow(book, FirstRow + total, nameColumn))
        ++total;

    // One value: the existence query in a reading step and, when the table
    // lacks the value, the identifier and the insert in a writing step inside
    // it. Either step's error has been shown when this returns Failed; a
    // refused begin has been reported by ControlTransaction.
    // A value's error box, unless the operator ticked "Не показывать ошибки
    // по строкам" in the progress dialog; the failure is counted either way.
    auto showError = [&](const QString& message) {
        if (!view_.progress().rowErrorsHidden())
            ShowDbError(2, message, mb::IconErrorOk);
    };
    auto lookUpAndInsert = [&](const QString& value) {
        Lookup outcome = Lookup::Undecided;
        const StepResult reading = dbStep(tx::Reading, [&] {
            fbkit::Query& q = IBQuery2;
            sql::assign(q, sql::byName(ref.countByName, value));
            q.open();
            if (q.recordCount() < 1)
                return;
            if (q.field(0).asInteger() >= 1) {
                outcome = Lookup::Found;
            } else {
                const StepResult writing = dbStep(tx::Writing, [&] {
                    sql::assign(q, {ref.nextId, {}});
                    q.open();
                    const int id = q.field(0).asInteger();
                    sql::assign(IBQuery1, sql::insertReference(ref.insert, ref.insertEnding, id, value));
                    IBQuery1.open();
                }, showError);
                outcome = writing == StepResult::Done      ? Lookup::Inserted
                          : writing == StepResult::Refused ? Lookup::Refused
                                                           : Lookup::Failed;
            }
            q.close();
        }, showError);
        return reading == StepResult::Refused ? Lookup::Refused
               : reading == StepResult::Failed ? Lookup::Failed
                                               : outcome;
    };

    OpenProgress progress(view_.progress(), QString::fromUtf8(ref.progressTitle), total);
    QSet<QString> known; // found or inserted in this run
    for (std::int64_t r = FirstRow; isDataRow(book, r, nameColumn); ++r) {
        std::optional<QString> value; // none for an empty cell: the row adds nothing
        atRow(r, [&] {
            const sheet::CellValue v = book.cell(r, valueColumn);
            if (!sheet::isEmpty(v))
                value = book.text(v);
        });
        if (value && !known.contains(*value)) {
            switch (lookUpAndInsert(*value)) {
            case Lookup::Found: known.insert(*value); break;
            case Lookup::Inserted:
                known.insert(*value);
                result.inserted << *value;
                break;
            case Lookup::Failed: ++result.failed; break;
            case Lookup::Undecided: break; // the count gave no row: nothing to insert on
            case Lookup::Refused:
                // The connection is gone or the operator declined to wait for
                // another write: the upload stops here, without reloading
                // the default lists.
                result.stopped = true;
                return;
            }
        }
        if (!progress.p.update(int(r - FirstRow + 1), result.failed, total)) {
            result.cancelledAfterRow = int(r);
            break;
        }
    }
    book.close();
    progress.close();
    LoadDefaultLists();
}

} // namespace catloader

// Value lists from the workbook and the reference upload: one implementation
// of each, run for the reference book whose button was pressed.

#include "Form.h"
#include "database/Statements.h"
#include "refbooks/ListedValues.h"
#include "refbooks/ReferenceBooks.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"
#include "sheet/HeaderLookup.h"
#include "sheet/RowWalk.h"

#include <QSet>

#include <stdexcept>

namespace catloader {

namespace refbook {
// The value column is found by text equality for units, by value equality for
// warranty periods and groups. The upload recognises "Нет данных" for units
// and warranty periods; for groups it scans the header row for it.
const ReferenceBook Units{"units",
                          Field::Unit,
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

void Form::B_IzmFromFileClick() {
    listReferenceValues(refbook::Units);
}
void Form::B_WarrantyFromFileClick() {
    listReferenceValues(refbook::Warranties);
}
void Form::B_FromFileClick() {
    listReferenceValues(refbook::Groups);
}
void Form::B_Upload_EdIzmClick() {
    uploadReferenceValues(refbook::Units);
}
void Form::B_Upload_WarrantyClick() {
    uploadReferenceValues(refbook::Warranties);
}
void Form::B_LoadGroupClick() {
    uploadReferenceValues(refbook::Groups);
}

namespace {

// The upload reads cells of the name and value columns: a column that the
// header row does not have (or "Нет данных") ends it before any database
// step, with a text that says which.
void requireColumn(int column, const char* caption, const QString& chosen) {
    if (column >= 1) return;
    const QString why =
        column == 0
            ? QStringLiteral("Поле «%1»: выбрано «%2», колонки нет").arg(QString::fromUtf8(caption), NoData)
            : QStringLiteral("Поле «%1»: в строке заголовков нет колонки «%2»")
                  .arg(QString::fromUtf8(caption), chosen);
    throw std::runtime_error(why.toStdString());
}

// The upload stops at once: a begin refused (already reported).
struct Refused {};

// What the existence query found for a value.
struct Presence {
    enum { Found, Missing, Undecided } is = Undecided; // Undecided: the count gave no row
    int newId = 0;                                     // Missing: the identifier drawn for it
};

} // namespace

// The value list: the distinct values of the value column, in the order of
// their first rows, each as the cell text of its first occurrence, in the
// list box and as the choices of the default chooser. Nothing is written to
// the database.
void Form::listReferenceValues(const ReferenceBook& ref) {
    lastValueList_ = {&ref, {}, false};
    ValueListResult& result = lastValueList_;
    const HandlerWorkbook book = workbook();
    ListBoxView& list = (view_.*ref.listBox)();
    ChooserView& defaults = (view_.*ref.defaults)();
    list.clear();
    defaults.clear();
    lookUpColumn(book, Field::Name, lookup::ListByText);
    lookUpColumn(book, ref.field, ref.listRule);

    const int nameColumn = state_.columns.name();
    const int valueColumn = state_.columns[ref.field];
    if (nameColumn >= 1 && valueColumn >= 1) {
        ListedValues listed(book.regional());
        const std::int64_t last = book.book().maxRow();
        std::int64_t r = state_.firstDataRow();
        for (; r <= last && !book.isEmpty(r, nameColumn); ++r) {
            atRow(r, [&] {
                const sheet::CellValue v = book.cell(r, valueColumn);
                if (sheet::isEmpty(v) || listed.contains(v)) return;
                const QString text = book.text(v);
                listed.add(text.toStdString());
                result.values << text;
                list.addItem(text);
                defaults.addItem(text);
            });
        }
        // The list ends at the first empty name, as the upload does: the
        // rows further down that have a name are left out, and the status
        // line says so.
        result.namedBelow = countNamedBelow(book, r, nameColumn);
        result.namedBelowLine =
            namedBelowLine(r, result.namedBelow, QStringLiteral("их значения не включены в список"));
        if (!result.namedBelowLine.isEmpty()) showStatus(result.namedBelowLine);
    }
    result.complete = true;
    (view_.*ref.upload)().setEnabled(true);
}

namespace {

// The existence query of one value in a reading step; for a value the table
// lacks, the identifier of its insert is drawn in the same step.
StepResult findValue(Form& form, const ReferenceBook& ref, const QString& value, Presence& presence,
                     const std::function<void(const QString&)>& report) {
    presence = {};
    return form.dbStep(
        tx::Reading,
        [&] {
            fbkit::Query& q = form.IBQuery2;
            sql::assign(q, sql::byName(ref.countByName, value));
            q.open();
            if (q.recordCount() >= 1) {
                if (q.field(0).asInteger() >= 1) {
                    presence.is = Presence::Found;
                } else {
                    sql::assign(q, {ref.nextId, {}});
                    q.open();
                    presence = {Presence::Missing, q.field(0).asInteger()};
                }
            }
            q.close();
        },
        report);
}

// The insert of one value in a writing step of its own.
StepResult insertValue(Form& form, const ReferenceBook& ref, const QString& value, int id,
                       const std::function<void(const QString&)>& report) {
    return form.dbStep(
        tx::Writing,
        [&] {
            sql::assign(form.IBQuery1, sql::insertReference(ref.insert, ref.insertEnding, id, value));
            form.IBQuery1.open();
        },
        report);
}

} // namespace

// The upload: every value of the value column that the table does not hold
// is inserted with a new identifier, each insert committed on its own, so an
// error on one value is shown and the next rows still load. A value found or
// inserted earlier in this run is not looked up again: the server would find
// it. A value whose lookup or insert failed is tried again in its next row.
void Form::uploadReferenceValues(const ReferenceBook& ref) {
    lastReferenceUpload_ = {};
    ReferenceUploadResult& result = lastReferenceUpload_;
    result.book = &ref;
    const HandlerWorkbook book = workbook();
    lookUpColumn(book, Field::Name, lookup::UploadName);
    lookUpColumn(book, ref.field, ref.uploadRule);

    const int nameColumn = state_.columns.name();
    const int valueColumn = state_.columns[ref.field];
    requireColumn(nameColumn, fieldInfo(Field::Name).caption, view_.columnChooser(Field::Name).chosenText());
    requireColumn(valueColumn, fieldInfo(ref.field).caption, view_.columnChooser(ref.field).chosenText());

    // The row and value being handled, for the failures' record.
    std::int64_t currentRow = 0;
    QString currentValue;
    // A value's error box, unless the operator ticked "Не показывать ошибки
    // по строкам" in the progress dialog; the failure is recorded either way,
    // and the summary names it.
    const auto showError = [&](const QString& message) {
        QString reason = message;
        reason.replace(QLatin1String("\r\n"), QLatin1String(" "))
            .replace(QChar('\r'), QChar(' '))
            .replace(QChar('\n'), QChar(' '));
        result.failures.push_back({int(currentRow), currentValue, reason.trimmed()});
        if (!view_.progress().rowErrorsHidden()) ShowDbError(2, message, zavron::style::ErrorOk);
    };
    // One step's outcome: a refused begin (reported by ControlTransaction)
    // stops the upload; a failure (shown) counts.
    const auto done = [&](StepResult step) {
        if (step == StepResult::Refused) throw Refused{};
        if (step == StepResult::Failed) ++result.failed;
        return step == StepResult::Done;
    };

    QSet<QString> known; // found or inserted in this run
    RowWalk walk(book, state_.firstDataRow(), nameColumn, view_.progress(),
                 QString::fromUtf8(ref.progressTitle));
    try {
        result.cancelledAfterRow = int(walk.run(
            [&](std::int64_t r) {
                const sheet::CellValue v = book.cell(r, valueColumn);
                if (sheet::isEmpty(v)) return; // an empty cell adds nothing
                const QString value = book.text(v);
                if (known.contains(value)) return;
                currentRow = r;
                currentValue = value;
                Presence presence;
                if (!done(findValue(*this, ref, value, presence, showError))) return;
                if (presence.is == Presence::Found) {
                    known.insert(value);
                    result.found << value;
                }
                if (presence.is == Presence::Missing &&
                    done(insertValue(*this, ref, value, presence.newId, showError))) {
                    known.insert(value);
                    result.inserted << value;
                }
            },
            [&] { return result.failed; }));
    } catch (const Refused&) {
        // The connection is gone or the operator declined to wait for
        // another write: the upload stops here, without reloading the
        // default lists.
        result.stopped = true;
        return;
    }
    walk.close();
    // The summary: nothing failed goes unsaid, also with the row boxes
    // switched off.
    view_.showReport(result.summary(), result.details(), !result.failures.empty());
    reloadDefaultListsKeepingChoice();
}

// The default lists reloaded after an upload: the default the operator had
// chosen stays chosen while the database still offers it.
void Form::reloadDefaultListsKeepingChoice() {
    const QString unit = view_.CB_Spr_Izm().chosenText();
    const QString warranty = view_.CB_Spr_Warranty().chosenText();
    LoadDefaultLists();
    const auto keep = [](ChooserView& chooser, const QString& chosen) {
        if (chosen.isEmpty()) return;
        for (int i = 0; i < chooser.count(); ++i)
            if (chooser.itemText(i) == chosen) {
                chooser.setCurrentIndex(i);
                return;
            }
    };
    keep(view_.CB_Spr_Izm(), unit);
    keep(view_.CB_Spr_Warranty(), warranty);
}

QString ReferenceUploadResult::summary() const {
    const QString what = book ? QString::fromUtf8(book->progressTitle) : QStringLiteral("Загрузка");
    QString text = QStringLiteral("%1: ").arg(what);
    text += cancelledAfterRow ? QStringLiteral("остановлена после строки %1.").arg(cancelledAfterRow)
                              : QStringLiteral("завершена.");
    text += QStringLiteral(" Добавлено значений: %1, уже были в базе: %2, с ошибкой: %3")
                .arg(inserted.size())
                .arg(found.size())
                .arg(failures.size());
    return text;
}

QString ReferenceUploadResult::details() const {
    QStringList lines;
    if (!inserted.isEmpty()) lines << QStringLiteral("Добавлены: ") + inserted.join(QStringLiteral(", "));
    if (!failures.empty()) {
        lines << QStringLiteral("Не загружены:");
        for (const Failure& f : failures)
            lines << QStringLiteral("Строка %1: «%2»: %3").arg(f.row).arg(f.value, f.reason);
    }
    return lines.join(QChar('\n'));
}

} // namespace catloader

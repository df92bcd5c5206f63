// Transaction control and the database error dialog.

#include "Form.h"

namespace catloader {

namespace {
const QString CR(QChar(13));
}

bool Form::ControlTransaction(int selector, int action) {
    // The connection check comes first for every call.
    if (!IBDatabase1.connected()) {
        ShowDbError(1, "Database state is not connect", zavron::style::ErrorOk);
        return false;
    }
    fbkit::Transaction* tr = nullptr;
    switch (selector) {
    case tx::Reading:
    case tx::Reading2:
        tr = &trReading;
        break;
    case tx::Writing:
        tr = &trWriting;
        break;
    case tx::SnapShot:
        tr = &trSnapShot;
        break;
    default:
        return true;
    }
    if (tr != &trWriting) {
        switch (action) {
        case tx::Begin:
            if (!tr->active()) tr->start();
            break;
        case tx::Commit:
            if (tr->active()) tr->commit();
            break;
        case tx::Rollback:
            tr->setInactive();
            break;
        }
        return true;
    }
    switch (action) {
    case tx::Begin:
        if (!trWriting.active()) {
            trWriting.start();
            return true;
        }
        switch (ShowDbError(4, "Writing transaction is run", zavron::style::WarningRetryCancel)) {
        case zavron::Answer::Cancel:
            return false;
        case zavron::Answer::Retry:
            return ControlTransaction(tx::Writing, tx::Begin);
        default:
            return true; // the step runs in the transaction already active
        }
    case tx::Commit:
        trWriting.commit();
        return true;
    case tx::Rollback:
        trWriting.rollback();
        return true;
    default:
        return true;
    }
}

zavron::Answer Form::ShowDbError(long code, const QString& detail, zavron::BoxStyle style) {
    QString caption;
    QString text;
    switch (code) {
    case 1:
        caption = "Ошибка подключения";
        text = QString("Отсутствует соединение с сервером") + CR + detail;
        break;
    case 2:
        caption = "Ошибка получения даннх";
        text = QString("Не удалось получить требуемые данные от сервера.") + CR + detail;
        break;
    case 3:
        caption = "Ошибка сохранения даннх";
        text = QString("Не удалось сохранить требуемые данные на сервере") + CR + detail;
        break;
    case 4:
        caption = "Ошибка сохранения даннх";
        text = QString("В текущий момент происходит другой процесс записи данных") + CR + detail;
        break;
    case 5:
        caption = "Ошибка удаления записи";
        text = QString("Невозможно удалить выбранную запись") + CR + detail;
        break;
    case 6:
        caption = "Ошибка внесения в документ";
        text = "Выбранного товара нет на складе";
        break;
    case 7:
        caption = "Ошибка оформления документа";
        text = QString("Не удалось оформить документ") + CR + detail;
        break;
    case fbkit::kIscExcept:
        switch (ExceptionNumber(detail)) {
        case 1:
            caption = "Недостаточно количества";
            text = "Не хватает количества для позиции №" + BracketedText(detail);
            break;
        case 2:
            caption = "Ошибка редактирования";
            text = "Данный документ запрещено редактировать";
            break;
        default:
            // Exception 0 (or none found) and any number the table does not
            // know: the declared-exception box with the whole detail.
            caption = "Объявленное исключение БД";
            text = detail;
            break;
        }
        break;
    default:
        caption = "Неизвестная ошибка";
        text = "Error: " + QString::number(code) + CR + detail;
        break;
    }
    return view_.messageBox(text, caption, style);
}

StepResult Form::dbStep(int selector, const std::function<void()>& work) {
    return dbStep(selector, work,
                  [this](const QString& message) { ShowDbError(2, message, zavron::style::ErrorOk); });
}

StepResult Form::dbStep(int selector, const std::function<void()>& work,
                        const std::function<void(const QString& message)>& report) {
    if (!ControlTransaction(selector, tx::Begin)) return StepResult::Refused;
    QString message;
    try {
        work();
        ControlTransaction(selector, tx::Commit);
        return StepResult::Done;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // Any error of the work or of the commit (a failed commit leaves the
    // transaction active): the step's transaction is rolled back, then the
    // error is reported.
    ControlTransaction(selector, tx::Rollback);
    report(message);
    return StepResult::Failed;
}

// The server writes a database exception as "exception ", its number, a line
// break, then its name and message.
int ExceptionNumber(const QString& detail) {
    const QString mark = QStringLiteral("exception ");
    const qsizetype at = detail.indexOf(mark);
    if (at < 0) return 0;
    const qsizetype start = at + mark.size();
    const qsizetype end = detail.indexOf(CR, start);
    if (end <= start) return 0; // no line break after the number, or nothing before it
    bool ok = false;
    const int n = detail.mid(start, end - start).toInt(&ok);
    return ok ? n : 0;
}

QString BracketedText(const QString& detail) {
    const qsizetype open = detail.indexOf(QLatin1String("[["));
    if (open < 0) return {};
    const qsizetype start = open + 2;
    const qsizetype close = detail.indexOf(QLatin1String("]]"), start);
    if (close <= start) return {}; // no "]]" after it, or nothing between
    return detail.mid(start, close - start);
}

} // namespace catloader

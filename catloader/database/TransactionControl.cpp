// Transaction control and the database error dialog.

#include "Form.h"

namespace catloader {

namespace {
const QString CR(QChar(13));
}

bool Form::ControlTransaction(int selector, int action) {
    // The connection check comes first for every call.
    if (!IBDatabase1.connected()) {
        ShowDbError(1, "Database state is not connect", mb::IconErrorOk);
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
            if (!tr->active())
                tr->start();
            break;
        case tx::Commit:
            if (tr->active())
                tr->commit();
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
        switch (ShowDbError(4, "Writing transaction is run", mb::WarningRetryCancel)) {
        case mb::Cancel:
            return false;
        case mb::Retry:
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

int Form::ShowDbError(long code, const QString& detail, int flags) {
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
    return view_.messageBox(text, caption, flags);
}

StepResult Form::dbStep(int selector, const std::function<void()>& work) {
    return dbStep(selector, work,
                  [this](const QString& message) { ShowDbError(2, message, mb::IconErrorOk); });
}

StepResult Form::dbStep(int selector, const std::function<void()>& work,
                        const std::function<void(const QString& message)>& report) {
    if (!ControlTransaction(selector, tx::Begin))
        return StepResult::Refused;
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

int ExceptionNumber(const QString& detail) {
    const qsizetype p = detail.indexOf("exception ") + 1; // 1-based, 0 when absent
    qsizetype q = 0;
    if (p > 0) {
        const qsizetype cr = detail.indexOf(CR, p - 1);
        q = cr < 0 ? 0 : cr + 1;
    }
    const qsizetype count = q - p - 10;
    if (count <= 0)
        return 0;
    bool ok = false;
    const int n = detail.mid(p - 1 + 10, count).toInt(&ok);
    return ok ? n : 0;
}

QString BracketedText(const QString& detail) {
    const qsizetype p = detail.indexOf("[[") + 1;
    qsizetype q = 0;
    if (p > 0) {
        const qsizetype close = detail.indexOf("]]", p - 1);
        q = close < 0 ? 0 : close + 1;
    }
    const qsizetype count = q - p - 2;
    if (count <= 0)
        return {};
    return detail.mid(p - 1 + 2, count);
}

} // namespace catloader

#pragma once

// The fixed texts of the denomination tool.

#include <QString>

namespace denominaciya {

inline const QString kCaption = QStringLiteral("Деноминация");
inline const QString kPasswordLabel = QStringLiteral("Пароль");
inline const QString kRunButton = QStringLiteral("ДЕНОМИНИРОВАТЬ");
inline const QString kDefaultDivisor = QStringLiteral("10");

// The connection string used until the settings supply one.
inline const QString kDefaultConnectionString =
    QStringLiteral("127.0.0.1:D:\\denZAVRON_DB_2.0.7\\ZAVRON_DB_2.0.7.FDB");

inline const QString kDone = QStringLiteral("Деноминация завершена!");

inline const QString kDivisorMissing =
    QStringLiteral("Не указан делитель. Введите число, на которое нужно разделить все суммы.");

// %1: the divisor, %2: the connection string.
inline const QString kConfirm = QStringLiteral(
    "Разделить все денежные суммы базы данных на %1?\n\n"
    "Будут разделены суммы строк документов, цены товаров, остатки и итоги документов.\n"
    "Суммы делятся при каждом запуске, даже если деноминация уже была выполнена.\n\n"
    "База данных: %2");

// %1: the server's text.
inline const QString kFailedNothingChanged = QStringLiteral(
    "Деноминация не выполнена. Все изменения отменены, суммы в базе данных не изменены.\n\n%1");

// %1: the server's text.
inline const QString kCommitUnknown = QStringLiteral(
    "Деноминация прервана при сохранении изменений, и отменить их не удалось. Неизвестно, "
    "разделены ли суммы: проверьте их в базе данных, прежде чем запускать деноминацию снова.\n\n%1");

} // namespace denominaciya

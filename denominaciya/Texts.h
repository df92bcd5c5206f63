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

// %1: the divisor as typed; %2: an example in the operator's format ("2,5").
inline const QString kDivisorNotANumber =
    QStringLiteral("Делитель «%1» не является числом. Введите число больше 1, например 10 или %2.");
// %1: the divisor as typed.
inline const QString kDivisorNotAboveOne = QStringLiteral(
    "Делитель должен быть больше 1, а введено «%1»: на 0 делить нельзя, отрицательный делитель сменит "
    "знак всех сумм, а делитель меньше 1 увеличит их. Введите число больше 1, например 10.");
// %1: the divisor as typed.
inline const QString kDivisorTooManyPlaces = QStringLiteral(
    "Делитель «%1» содержит больше четырёх знаков после запятой. Суммы в базе данных хранятся с четырьмя "
    "знаками, и сервер округлил бы делитель. Введите не больше четырёх знаков после запятой.");
// %1: the divisor as typed.
inline const QString kDivisorTooLarge = QStringLiteral(
    "Делитель «%1» слишком велик: после деления все суммы стали бы равны 0. Введите число меньше "
    "100 000 000 000.");

// %1: the divisor, %2: the amounts that become 0 (kZeroed), %3: the
// connection string.
inline const QString kConfirm =
    QStringLiteral("Разделить все денежные суммы базы данных на %1?\n\n"
                   "Будут разделены суммы строк документов, цены товаров, остатки и итоги документов.\n"
                   "Суммы делятся при каждом запуске, даже если деноминация уже была выполнена.\n\n"
                   "%2\n\n"
                   "База данных: %3");

// %1: the non-zero amounts that the division turns into 0, %2: all non-zero
// amounts.
inline const QString kZeroed = QStringLiteral(
    "Ненулевых сумм, которые после деления станут равны 0 (суммы хранятся с четырьмя знаками после "
    "запятой): %1 из %2.");

// %1: the server's text.
inline const QString kFailedNothingChanged = QStringLiteral(
    "Деноминация не выполнена. Все изменения отменены, суммы в базе данных не изменены.\n\n%1");

// %1: the server's text.
inline const QString kCommitUnknown = QStringLiteral(
    "Деноминация прервана при сохранении изменений, и отменить их не удалось. Неизвестно, "
    "разделены ли суммы: проверьте их в базе данных, прежде чем запускать деноминацию снова.\n\n%1");

} // namespace denominaciya

#pragma once

#include <QByteArray>

/// The two ways to write the value of a FLOAT column without loss.
namespace tovra::FloatText {

/// The fewest digits that store the same number: "0.10000000149011612" gives "0.1".
QByteArray shortest(QByteArrayView digits);
/// The digits that compare equal to the stored number, since the server compares DOUBLEs. Undoes `shortest`.
QByteArray widened(QByteArrayView digits);

} // namespace tovra::FloatText

#pragma once
// Field values: conversion to a field type and the order of values.
//
// Values are QVariants: null, integers (qlonglong), doubles, bool or QString.
// They order as SQLite orders them: null first, then numbers (compared as
// numbers), then texts (compared with the collation of Collation.h).

#include "platform/db/TableDef.h"

#include <QVariant>

namespace rdesk::db {

// Converts `v` to the stored form of a field of `type` (texts cut to `size`
// UTF-16 units, before the first character that does not fit whole).
// Null stays null. Sets *ok to false (and returns null) when `v` does not
// convert or is out of the type's range.
QVariant convertValue(FieldType type, const QVariant &v, int size, bool *ok);

// Order of two values (-1, 0, 1).
int compareValues(const QVariant &a, const QVariant &b, bool caseSensitive);

bool isNumberVariant(const QVariant &v);
bool isTextVariant(const QVariant &v);
// True, with the value in `out`, when `v` is an integer (or bool) that is
// not null: two of them order as their integers do.
bool integerValue(const QVariant &v, qint64 &out);

// Value of a key part of `type` given by a caller (Locate, ranges, FindKey):
// converted like a field value; raises EConvertError naming `field`.
QVariant keyValue(FieldType type, const QVariant &v, int size, const QString &field);

} // namespace rdesk::db

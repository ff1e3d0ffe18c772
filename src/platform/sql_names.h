#pragma once

#include <QString>

namespace vesk::platform {

// Identifiers that must be spliced into SQL text (DDL cannot bind names) pass
// through here first. Oracle's rules: an unquoted name is 1 to 128 bytes,
// begins with a letter and goes on with letters, digits, '_', '$' and '#'; a
// quoted name ("Any Text") holds 1 to 128 bytes without '"' and NUL.
bool isValidOracleIdentifier(const QString& name);

// The name unchanged when it is a valid identifier; otherwise throws
// std::invalid_argument with a message that names it.
QString checkedIdentifier(const QString& name);
// NAME or OWNER.NAME, each part a valid identifier (a quoted part may hold
// dots); otherwise throws std::invalid_argument.
QString checkedQualifiedName(const QString& name);

// A string literal for the rare place where a value cannot be a bind: single
// quotes doubled, wrapped in single quotes. Throws std::invalid_argument on
// NUL, which no Oracle literal can carry.
QString quoteLiteral(const QString& value);

} // namespace vesk::platform

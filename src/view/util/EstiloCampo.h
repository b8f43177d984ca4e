#pragma once

#include <QString>

#include "util/ValidadorUtil.h"

// The marks of form fields: an invalid field gets a red frame (the numeric validators' mark),
// an accepted identity number a green one, and the field's own look replaces either. Both
// marks keep the height of the unmarked field.
namespace EstiloCampo {

// The widget's own look: no mark at all.
inline QString normal() {
    return QString();
}
inline QString error() {
    return QString::fromLatin1(ValidadorUtil::kEstiloError);
}
inline QString correcto() {
    return QStringLiteral("border: 1px solid green; border-radius: 2px; padding: 2px 1px;");
}

}  // namespace EstiloCampo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <type_traits>

#include <QMetaType>

#include "app/document/macro_schema.h"

// Lets macro documents and events travel through signals, queued ones included (recorded events come from
// the listener threads).
Q_DECLARE_METATYPE(korvel::MacroEvent)

#ifdef Q_OS_WIN
// A JSON value converts to anything, so Qt's check for a QDebug operator tries every operator<< there is,
// and on Windows one of them takes the incomplete MSG, which fails to compile. Events never go to QDebug.
template <>
struct QTypeTraits::has_ostream_operator<QDebug, korvel::MacroEvent> : std::false_type {};
#endif

#pragma once
// The entry point of one of the program's run-time modules (fldigi, the sound card, recordings),
// each loaded when the operator first uses what it holds.

#include <QString>
#include <QtGlobal>

class QLoggingCategory;

namespace kestrin {

using LogCategory = const QLoggingCategory& (*)();

// The function `symbol` of the module at `path`, which stays loaded: the code of what the entry
// point makes is in it. Null when the module did not load; the loader's own words go to `log`,
// as the operator's message has room only for what to do.
QFunctionPointer ResolveModuleEntry(const QString& path, const char* symbol, LogCategory log);

template <typename Entry>
Entry ModuleEntry(const QString& path, const char* symbol, LogCategory log) {
    return reinterpret_cast<Entry>(ResolveModuleEntry(path, symbol, log));
}

}  // namespace kestrin

/*
 * Looks up one exported function in a run-time module by path, and logs the loader's error text
 * when the lookup fails.
 */
#include "pass/module_entry.h"

#include <QLibrary>
#include <QLoggingCategory>

namespace kestrin {

QFunctionPointer ResolveModuleEntry(const QString& path, const char* symbol, LogCategory log) {
    QLibrary module(path);
    const QFunctionPointer entry = module.resolve(symbol);
    if (!entry) qCWarning(log, "%s", qPrintable(module.errorString()));
    return entry;
}

}  // namespace kestrin

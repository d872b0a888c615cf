/*
 * Keeps one process-wide hook and calls it with the operation and its subject; whatever the hook
 * throws passes on to the caller.
 */
#include "db/access/operation_hook.h"

#include <utility>

namespace dbaccess {

namespace {

OperationHook& Hook() {
    // Created on first use, so it is ready even during static initialisation.
    static OperationHook hook;
    return hook;
}

}  // namespace

const char* OperationName(Operation operation) {
    switch (operation) {
        case Operation::ConnectionOpen: return "connection open";
        case Operation::Execute: return "execute";
        case Operation::RecordsetOpen: return "row-set open";
        case Operation::Fetch: return "fetch";
        case Operation::FieldRead: return "field read";
        case Operation::Close: return "close";
    }
    return "";
}

void SetOperationHook(OperationHook hook) { Hook() = std::move(hook); }

void AtOperation(Operation operation, const std::string& subject) {
    // Calling an empty std::function would throw.
    if (Hook()) Hook()(operation, subject);
}

}  // namespace dbaccess

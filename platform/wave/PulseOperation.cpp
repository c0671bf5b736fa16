/*
 * Lets go of the held reference, cancelling the operation first if asked.
 */
#include "platform/wave/PulseOperation.h"

#include <pulse/operation.h>

void TPulseOperation::Reset() {
    if (operation) pa_operation_unref(std::exchange(operation, nullptr));
}

void TPulseOperation::Cancel() {
    if (operation) pa_operation_cancel(operation);
    // Cancelling does not drop our reference.
    Reset();
}

#pragma once
// How one removal request, or the whole safe removal, ended.

namespace flopdex {

enum class RemovalResult {
  Removed,
  Refused,        // the system refused (busy device, failed call): worth another try
  NotAuthorized,  // the system did not authorise it: not tried again
  Cancelled,      // the user cancelled the authorisation: not tried again
};

}  // namespace flopdex

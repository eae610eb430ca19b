#pragma once
// Where an exception goes when it cannot travel further (it left an event
// handler, or arose inside a model callback of a view). The GUI installs a
// handler that shows the error box; without one the message goes to stderr.
#include <exception>
#include <functional>

using ErrorHandler = std::function<void(const std::exception&)>;
void SetErrorHandler(ErrorHandler handler);
void ReportException(const std::exception& e);

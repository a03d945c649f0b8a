#pragma once

#include <QString>

// Texts of the lifecycle, for the window's own checks and the tests.
namespace OrderTexts {
QString PriceListNeeded();
QString PriceListStale(double priceListDate);
QString EditSentRefused();
QString DeleteQuestion();
QString LastOrderDeleted();
QString AlreadySent();
QString EmptyOrderRefused();
QString CopyQuestion();
QString CopyFailedPrefix();
QString CopyDone();
QString OperationDone();
}  // namespace OrderTexts

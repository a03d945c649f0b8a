#pragma once

#include "orders/OrderUi.h"

#include <QString>
#include <functional>

// The order rules without a window (command line, scripts): log lines and messages go to two
// text sinks, every window matter is a no-op, and questions are answered "No" (the command
// line opens orders without questions). The last page asked for is kept.
class LineOrderUi : public OrderUi {
public:
    using Sink = std::function<void(const QString&)>;
    LineOrderUi(Sink logSink, Sink messageSink) : log_(std::move(logSink)), message_(std::move(messageSink))
    {
    }

    void AddLogLine(const QString& line) override
    {
        if (log_) log_(line);
    }
    void AppendToLastLogLine(const QString& text) override { AddLogLine(text); }
    int Ask(const QString& text, const QString& /*caption*/, int buttons, MsgIcon /*icon*/) override
    {
        if (message_) message_(text);
        return (buttons & mbNo) ? mbNo : mbOK;
    }

    void ShowPage(OrderPage page) override { Page = page; }
    void SetPriceTypeRadio(int) override {}
    void EnablePriceTypeRadio(bool) override {}
    void ResetPriceFilters() override {}
    void ShowMaker(int) override {}
    void EnableDescription(bool) override {}
    void ShowViewToggle(const QString&, int, bool) override {}
    void ShowChangesPanels(ChangesReason) override {}
    void PressReceive() override {}
    void PressSettings() override {}
    void StartSendSession() override {}

    OrderPage Page = OrderPage::Main;

private:
    Sink log_;
    Sink message_;
};

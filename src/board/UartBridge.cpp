#include "UartBridge.h"

#include "SimavrModule.h"

#include <cstring>

extern "C" {
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_io.h>
#include <sim_irq.h>
#include <sim_regbit.h>
}

namespace korvel::board {

namespace {

// UPMn1:0 sit at bits 5:4 of UCSRnC on every chip the board runs; simavr
// does not name them.
constexpr std::uint8_t parityMode = 3 << 4;
// The chip holds this many received characters its program has not read.
constexpr unsigned receiveBuffer = 2;

avr_uart_t* findUart0(avr_t* avr) {
    for (avr_io_t* io = avr->io_port; io; io = io->next)
        if (io->kind && std::strcmp(io->kind, "uart") == 0 &&
            reinterpret_cast<avr_uart_t*>(io)->name == '0')
            return reinterpret_cast<avr_uart_t*>(io);
    return nullptr;
}

unsigned unread(const avr_uart_t& uart) {
    return (uart.input.write + uart_fifo_fifo_size - uart.input.read) & (uart_fifo_fifo_size - 1);
}

} // namespace

UartBridge::UartBridge(Chip& chip) : chip_(chip), uart_(findUart0(chip.avr())) {
    avr_t* avr = chip.avr();
    if (!uart_) throw ChipError("simavr's " + std::string(chip.model().title) + " has no USART0");
    // The default flags make every poll of an idle receiver sleep on the host,
    // which slows a polling firmware a thousandfold, and copy output to stdout.
    std::uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    input_ = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            transmitted, this);
}

void UartBridge::transmitted(avr_irq_t*, std::uint32_t value, void* param) {
    static_cast<UartBridge*>(param)->output_ += static_cast<char>(value);
}

Cycles UartBridge::frameTime() const {
    avr_t* avr = chip_.avr();
    const Cycles divisor =
        (avr_regbit_get(avr, uart_->ubrrl) | (avr_regbit_get(avr, uart_->ubrrh) << 8)) + 1;
    const Cycles bitTime = divisor * (avr_regbit_get(avr, uart_->u2x) ? 8 : 16);
    const unsigned dataBits =
        avr_regbit_get(avr, uart_->ucsz2) ? 9 : 5 + avr_regbit_get(avr, uart_->ucsz);
    const unsigned parityBits = (avr->data[uart_->r_ucsrc] & parityMode) ? 1 : 0;
    const unsigned stopBits = avr_regbit_get(avr, uart_->usbs) ? 2 : 1;
    return bitTime * (1 + dataBits + parityBits + stopBits);
}

void UartBridge::receive(std::string_view bytes) {
    line_.insert(line_.end(), bytes.begin(), bytes.end());
    keepLineMoving();
}

void UartBridge::keepLineMoving() {
    // The chip's own resets (the watchdog's) drop every cycle timer, ours too.
    if (line_.empty() || avr_cycle_timer_status(chip_.avr(), nextCharacterStarts, this)) return;
    avr_cycle_timer_register(chip_.avr(), 1, nextCharacterStarts, this);
}

// A character goes in as its start bit goes on the line: simavr shows it to the
// program one frame later, when the chip would have its stop bit.
std::uint64_t UartBridge::nextCharacterStarts(avr_t*, std::uint64_t when, void* param) {
    auto* bridge = static_cast<UartBridge*>(param);
    bridge->deliver(bridge->line_.front());
    bridge->line_.pop_front();
    return bridge->line_.empty() ? 0 : when + bridge->frameTime();
}

void UartBridge::deliver(std::uint8_t byte) {
    // A receiver that is off hears nothing; that is no loss of the buffer's.
    if (!avr_regbit_get(chip_.avr(), uart_->rxen)) return;
    if (unread(*uart_) >= receiveBuffer) {
        ++lost_;
        lostSinceTaken_ += static_cast<char>(byte);
        return;
    }
    // simavr works out its own frame time with a parity bit always, and hands
    // the program one character per frame of that.
    uart_->cycles_per_byte = frameTime();
    avr_raise_irq(input_, byte);
}

void UartBridge::chipReset() {
    avr_cycle_timer_cancel(chip_.avr(), nextCharacterStarts, this);
    line_.clear();
}

} // namespace korvel::board

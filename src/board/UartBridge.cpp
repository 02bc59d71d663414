#include "UartBridge.h"

#include "SimavrModule.h"

#include <cmath>
#include <limits>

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
// The chip holds this many received characters its program has not read:
// two in its buffer and one in its shift register.
constexpr unsigned receiverHolds = 3;

avr_uart_t* findUart0(avr_t* avr) {
    return findSimavrModule<avr_uart_t>(avr, "uart",
                                        [](avr_uart_t* uart) { return uart->name == '0'; });
}

unsigned unread(const avr_uart_t& uart) {
    return (uart.input.write + uart_fifo_fifo_size - uart.input.read) & (uart_fifo_fifo_size - 1);
}

Cycles cycleAt(double when) {
    return static_cast<Cycles>(std::ceil(when));
}

double bitTimeAt(unsigned baud) {
    return static_cast<double>(clockFrequency) / baud;
}

} // namespace

UartBridge::UartBridge(EmulatedChip& chip, std::optional<Cycles> usbFrame)
    : BoardModule(chip.avr(), "board-uart"), chip_(chip), usbFrame_(usbFrame),
      uart_(findUart0(chip.avr())) {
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

// The frame starts as the program writes UDR0, or once the one before has gone.
void UartBridge::transmitted(avr_irq_t*, std::uint32_t value, void* param) {
    auto* bridge = static_cast<UartBridge*>(param);
    bridge->toHost_.send(static_cast<std::uint8_t>(value), static_cast<double>(bridge->chip_.now()),
                         bridge->chipBitTime());
}

double UartBridge::chipBitTime() const {
    avr_t* avr = chip_.avr();
    const Cycles divisor =
        (avr_regbit_get(avr, uart_->ubrrl) | (avr_regbit_get(avr, uart_->ubrrh) << 8)) + 1;
    return static_cast<double>(divisor * (avr_regbit_get(avr, uart_->u2x) ? 8 : 16));
}

Cycles UartBridge::frameTime() const {
    avr_t* avr = chip_.avr();
    const unsigned dataBits =
        avr_regbit_get(avr, uart_->ucsz2) ? 9 : 5 + avr_regbit_get(avr, uart_->ucsz);
    const unsigned parityBits = (avr->data[uart_->r_ucsrc] & parityMode) ? 1 : 0;
    const unsigned stopBits = avr_regbit_get(avr, uart_->usbs) ? 2 : 1;
    return static_cast<Cycles>(chipBitTime()) * (1 + dataBits + parityBits + stopBits);
}

// When something ready at `when` crosses between host and line: at once, or
// at the next USB frame's start.
Cycles UartBridge::crossingAt(double when) const {
    const Cycles at = cycleAt(when);
    return usbFrame_ ? (at / *usbFrame_ + 1) * *usbFrame_ : at;
}

void UartBridge::receive(std::string_view bytes) {
    const auto from = static_cast<double>(crossingAt(static_cast<double>(chip_.now())));
    for (const char byte : bytes)
        toChip_.send(static_cast<std::uint8_t>(byte), from, bitTimeAt(host_.sendRate));
    avr_cycle_timer_cancel(chip_.avr(), characterStarts, this);
    scheduleNextCharacter();
}

void UartBridge::chipReset() {
    scheduleNextCharacter();
}

void UartBridge::scheduleNextCharacter() {
    const auto start = toChip_.nextStart(chipBitTime());
    if (!start) return;
    const Cycles now = chip_.now();
    const Cycles at = cycleAt(*start);
    avr_cycle_timer_register(chip_.avr(), at > now ? at - now : 1, characterStarts, this);
}

// A character goes in as its start bit comes, decided by what the host has
// sent until then: simavr shows it to the program one frame later, when the
// chip would have its stop bit.
std::uint64_t UartBridge::characterStarts(avr_t*, std::uint64_t when, void* param) {
    auto* bridge = static_cast<UartBridge*>(param);
    const double bitTime = bridge->chipBitTime();
    const auto start = bridge->toChip_.nextStart(bitTime);
    if (!start) return 0;
    if (cycleAt(*start) > when) return cycleAt(*start); // the program changed the rate
    bridge->deliver(bridge->toChip_.receive(bitTime));
    const auto next = bridge->toChip_.nextStart(bitTime);
    return next ? std::max<Cycles>(cycleAt(*next), when + 1) : 0;
}

void UartBridge::deliver(const ReceivedCharacter& character) {
    avr_t* avr = chip_.avr();
    // A receiver that is off hears nothing; that is no loss of the buffer's.
    if (!avr_regbit_get(avr, uart_->rxen)) return;
    // Every character simavr holds has had its stop bit by now: two fill the
    // buffer, a third waits in the shift register, and the start of the next
    // one overruns it.
    if (unread(*uart_) >= receiverHolds) {
        avr_regbit_set(avr, uart_->dor);
        ++lost_;
        lostSinceTaken_ += static_cast<char>(character.byte);
        return;
    }
    // simavr works out its own frame time with a parity bit always, and hands
    // the program one character per frame of that.
    uart_->cycles_per_byte = frameTime();
    avr_raise_irq(input_, character.byte | (character.framingError ? UART_INPUT_FE : 0));
}

void UartBridge::takeFromWire(double until) {
    const double bitTime = bitTimeAt(host_.receiveRate);
    while (const auto character = toHost_.receiveBy(until, bitTime))
        toHostArriving_.push_back({crossingAt(character->end), *character});
}

std::string UartBridge::takeOutput() {
    const Cycles now = chip_.now();
    takeFromWire(static_cast<double>(now));
    std::string output;
    while (!toHostArriving_.empty() && toHostArriving_.front().due <= now) {
        const ReceivedCharacter& character = toHostArriving_.front().character;
        if (!character.framingError)
            output += static_cast<char>(character.byte);
        else if (!host_.dropsFramingErrors)
            output += '\0';
        toHostArriving_.pop_front();
    }
    return output;
}

void UartBridge::heldInReset() {
    avr_cycle_timer_cancel(chip_.avr(), characterStarts, this);
    toChip_.clear();
    // The chip's clock stands still from here until it starts again: what it
    // sent finishes on the wire and reaches the host now.
    takeFromWire(std::numeric_limits<double>::infinity());
    for (Arriving& arriving : toHostArriving_)
        arriving.due = chip_.now();
}

} // namespace korvel::board

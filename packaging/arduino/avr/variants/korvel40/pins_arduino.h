/* Pin map of the 40-pin chips (ATmega644P, ATmega1284P) for the Arduino AVR
 * core: the pins numbered port by port, D0-D7 on PB0-PB7, D8-D15 on PD0-PD7,
 * D16-D23 on PC0-PC7 and D24-D31 on PA0-PA7, which are also A0-A7. The core
 * counts analog pins of these chips from 24 (wiring_analog.c), and the
 * numbers follow the DIP package's pins 1 to 40 around the chip. */
#ifndef Pins_Arduino_h
#define Pins_Arduino_h

#include <avr/pgmspace.h>

#define NUM_DIGITAL_PINS 32
#define NUM_ANALOG_INPUTS 8
#define analogInputToDigitalPin(p) ((p) < NUM_ANALOG_INPUTS ? (p) + 24 : -1)

#if defined(TCCR3A)
/* The ATmega1284P's timer 3 drives PB6 and PB7. */
#define digitalPinHasPWM(p) ((p) == 3 || (p) == 4 || (p) == 6 || (p) == 7 || ((p) >= 12 && (p) <= 15))
#else
#define digitalPinHasPWM(p) ((p) == 3 || (p) == 4 || ((p) >= 12 && (p) <= 15))
#endif

#define PIN_SPI_SS (4)
#define PIN_SPI_MOSI (5)
#define PIN_SPI_MISO (6)
#define PIN_SPI_SCK (7)
static const uint8_t SS = PIN_SPI_SS;
static const uint8_t MOSI = PIN_SPI_MOSI;
static const uint8_t MISO = PIN_SPI_MISO;
static const uint8_t SCK = PIN_SPI_SCK;

#define PIN_WIRE_SDA (17)
#define PIN_WIRE_SCL (16)
static const uint8_t SDA = PIN_WIRE_SDA;
static const uint8_t SCL = PIN_WIRE_SCL;

/* On SCK, as an Uno's LED is. */
#define LED_BUILTIN 7

#define PIN_A0 (24)
#define PIN_A1 (25)
#define PIN_A2 (26)
#define PIN_A3 (27)
#define PIN_A4 (28)
#define PIN_A5 (29)
#define PIN_A6 (30)
#define PIN_A7 (31)
static const uint8_t A0 = PIN_A0;
static const uint8_t A1 = PIN_A1;
static const uint8_t A2 = PIN_A2;
static const uint8_t A3 = PIN_A3;
static const uint8_t A4 = PIN_A4;
static const uint8_t A5 = PIN_A5;
static const uint8_t A6 = PIN_A6;
static const uint8_t A7 = PIN_A7;

/* Pin change interrupts: PCINT0-7 on port A, 8-15 on B, 16-23 on C, 24-31 on D. */
#define digitalPinToPCICR(p) (((p) >= 0 && (p) < NUM_DIGITAL_PINS) ? (&PCICR) : ((uint8_t *)0))
#define digitalPinToPCICRbit(p) \
    ((p) <= 7 ? 1 : ((p) <= 15 ? 3 : ((p) <= 23 ? 2 : 0)))
#define digitalPinToPCMSK(p) \
    ((p) <= 7 ? (&PCMSK1) : ((p) <= 15 ? (&PCMSK3) : ((p) <= 23 ? (&PCMSK2) : ((p) <= 31 ? (&PCMSK0) : ((uint8_t *)0)))))
#define digitalPinToPCMSKbit(p) ((p) % 8)

/* INT0 on PD2, INT1 on PD3, INT2 on PB2. */
#define digitalPinToInterrupt(p) ((p) == 10 ? 0 : ((p) == 11 ? 1 : ((p) == 2 ? 2 : NOT_AN_INTERRUPT)))

#ifdef ARDUINO_MAIN

const uint16_t PROGMEM port_to_mode_PGM[] = {
    NOT_A_PORT, (uint16_t)&DDRA, (uint16_t)&DDRB, (uint16_t)&DDRC, (uint16_t)&DDRD,
};

const uint16_t PROGMEM port_to_output_PGM[] = {
    NOT_A_PORT, (uint16_t)&PORTA, (uint16_t)&PORTB, (uint16_t)&PORTC, (uint16_t)&PORTD,
};

const uint16_t PROGMEM port_to_input_PGM[] = {
    NOT_A_PORT, (uint16_t)&PINA, (uint16_t)&PINB, (uint16_t)&PINC, (uint16_t)&PIND,
};

const uint8_t PROGMEM digital_pin_to_port_PGM[] = {
    PB, PB, PB, PB, PB, PB, PB, PB,
    PD, PD, PD, PD, PD, PD, PD, PD,
    PC, PC, PC, PC, PC, PC, PC, PC,
    PA, PA, PA, PA, PA, PA, PA, PA,
};

const uint8_t PROGMEM digital_pin_to_bit_mask_PGM[] = {
    _BV(0), _BV(1), _BV(2), _BV(3), _BV(4), _BV(5), _BV(6), _BV(7),
    _BV(0), _BV(1), _BV(2), _BV(3), _BV(4), _BV(5), _BV(6), _BV(7),
    _BV(0), _BV(1), _BV(2), _BV(3), _BV(4), _BV(5), _BV(6), _BV(7),
    _BV(0), _BV(1), _BV(2), _BV(3), _BV(4), _BV(5), _BV(6), _BV(7),
};

#if defined(TCCR3A)
#define KORVEL40_PB6_TIMER TIMER3A
#define KORVEL40_PB7_TIMER TIMER3B
#else
#define KORVEL40_PB6_TIMER NOT_ON_TIMER
#define KORVEL40_PB7_TIMER NOT_ON_TIMER
#endif

const uint8_t PROGMEM digital_pin_to_timer_PGM[] = {
    NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER, TIMER0A, TIMER0B, NOT_ON_TIMER,
    KORVEL40_PB6_TIMER, KORVEL40_PB7_TIMER,
    NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER, TIMER1B, TIMER1A, TIMER2B, TIMER2A,
    NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER,
    NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER,
    NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER,
    NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER, NOT_ON_TIMER,
};

#endif

#define SERIAL_PORT_MONITOR Serial
#define SERIAL_PORT_HARDWARE Serial
#define SERIAL_PORT_HARDWARE1 Serial1
#define SERIAL_PORT_HARDWARE_OPEN Serial1

#endif

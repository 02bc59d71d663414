// Greets on the serial line and honours the jump: the sketch the platform's
// tests build, upload and burn for. GREETING may be given by the test.
#include <korvel_jump.h>

#ifndef GREETING
#define GREETING "Hello from a Korvel sketch"
#endif

void setup() {
  Serial.begin(19200);
}

void loop() {
  Serial.println(F(GREETING));
  for (int i = 0; i < 100; ++i) {
    while (Serial.available()) korvel_jump_check(Serial.read());
    delay(1);
  }
}

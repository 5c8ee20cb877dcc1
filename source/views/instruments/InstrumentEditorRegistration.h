#pragma once

/** Registers the editors of the built-in instruments that have one of their own (the synthesizer's
    VeloraEditor) with InstrumentEditors. Called once at start-up on the message thread, before the
    first instrument is asked for its editor; calling it again changes nothing. */
void registerInstrumentEditors();

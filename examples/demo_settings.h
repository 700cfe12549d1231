/* The demo's settings files: see demo_settings.c. */
#ifndef LLC_EXAMPLES_DEMO_SETTINGS_H
#define LLC_EXAMPLES_DEMO_SETTINGS_H

/* Writes a plain and a sealed settings file into `dir`, reads values from
 * both by file name and through a loaded handle, and prints them. Returns 0
 * when every value read is the one written. */
int DemoSettings(const char* dir);

#endif /* LLC_EXAMPLES_DEMO_SETTINGS_H */

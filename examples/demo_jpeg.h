/* The demo's picture: see demo_jpeg.c. */
#ifndef LLC_EXAMPLES_DEMO_JPEG_H
#define LLC_EXAMPLES_DEMO_JPEG_H

/* Decodes a small JPEG picture that the demo carries and saves it as
 * DIR/demo_jpeg.bmp. Returns 0 when both steps succeed. */
int DemoJpeg(const char* dir);

#endif /* LLC_EXAMPLES_DEMO_JPEG_H */

#pragma once
// Black and white shading corrections of a 16-bit image in place, against
// correction images of the image's size walked in parallel. Results: 0, or
// -1 (nothing written) when a correction image differs in size from the
// image: a smaller one would be read beyond its end.
class CI2Matrix;

// image = clamp(image + offset - black, 0, max).
int BlackShading(int max, int offset, CI2Matrix* image, CI2Matrix* black);
// image = clamp(level + (((image - level) x gain) >> shift), 0, max).
int WhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* gain);
// image = clamp(level + ((gain x (image - black)) >> shift), 0, max).
int BlackWhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* black, CI2Matrix* gain);

/* Writes small JPEG seeds with the coding options ImageMagick does not expose:
 * arithmetic coding, restart markers, optimised tables, progressive with
 * arithmetic coding, 4:2:2 sampling. Usage: make_jpeg_seeds FOLDER */
#include <jpeglib.h>
#include <stdio.h>
#include <string.h>

/* Every seed holds the same 16 by 12 picture, so the files differ only in how it is coded. */
static void Write(const char* folder, const char* name, int arith, int restart, int optimise,
                  int progressive, int h_samp) {
    char path[512];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* f = fopen(path, "wb");
    if (!f) return;
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr e;
    /* The standard handler prints the message and exits the process on a library error, so the
       calls below need no checks. */
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 16;
    c.image_height = 12;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    /* Needs in_color_space set before it, and resets the coding fields, so the options must follow
       it. */
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    c.arith_code = arith;
    c.restart_interval = restart;
    c.optimize_coding = optimise;
    /* Component 0 is luma, and chroma keeps factor 1: 2 halves the chroma width, 1 keeps it full. */
    c.comp_info[0].h_samp_factor = h_samp;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    unsigned char row[16 * 3];
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < 16; ++x) {
            /* The largest values are 15 * 16 = 240, 11 * 20 = 220 and 15 * 12 = 180, so all fit a
               byte. */
            row[3 * x] = (unsigned char)(x * 16);
            row[3 * x + 1] = (unsigned char)(c.next_scanline * 20);
            row[3 * x + 2] = (unsigned char)((x ^ c.next_scanline) * 12);
        }
        JSAMPROW p = row;
        /* Advances next_scanline, which ends the loop. */
        jpeg_write_scanlines(&c, &p, 1);
    }
    /* Writes out the remaining data, so the file must still be open here. */
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    Write(argv[1], "arithmetic.jpg", 1, 0, 0, 0, 2);
    Write(argv[1], "restart.jpg", 0, 1, 0, 0, 2);
    Write(argv[1], "optimised.jpg", 0, 0, 1, 0, 2);
    Write(argv[1], "progressive-arithmetic.jpg", 1, 0, 0, 1, 2);
    Write(argv[1], "422-progressive.jpg", 0, 0, 0, 1, 2);
    Write(argv[1], "444-restart.jpg", 0, 2, 1, 0, 1);
    return 0;
}

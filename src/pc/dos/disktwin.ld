/* DISKTWIN.COM: one flat image that DOS loads at offset 100h of the program's segment, then
   the zeroed data and the stack, all within that one 64 KB segment. The far buffers lie in a
   block of their own that the program takes from DOS when it starts: they are laid out from
   10000h on, which a pointer's high word shows as segment 0001h (see far.cpp). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest path (a failure box printed through the formatter) takes about 1 KB; the rest
   is for the BIOS and DOS handlers and hardware interrupts that run on it. */
STACK_SIZE = DEFINED(STACK_SIZE) ? STACK_SIZE : 0xC00;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  .data : {
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors .ctors.*))
    __init_array_end = .;
  }
  __image_end = .;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }

  /* The stack is not zeroed: what of it is still untouched after a run shows how deep it went. */
  .stack (NOLOAD) : ALIGN(16) {
    __stack_bottom = .;
    . += STACK_SIZE;
    __stack_top = .;
  }
  __program_paragraphs = (__stack_top + 15) / 16;
  ASSERT(__stack_top <= 0x10000, "code, data and stack don't fit one 64 KB segment")

  .far 0x10000 (NOLOAD) : {
    __far_start = .;
    *(.far)
    . = ALIGN(16);
    __far_end = .;
  }
  __far_paragraphs = (__far_end - __far_start) / 16;
  /* A pointer's offset in the low word, at most one far copy (32 KB) of it at a time. */
  ASSERT(__far_end - __far_start <= 0x8000, "the far buffers take more than 32 KB")

  /DISCARD/ : {
    *(.eh_frame .eh_frame_hdr .comment .note .note.* .fini_array .dtors)
  }
}

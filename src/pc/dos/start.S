// DISKTWIN.COM's entry, the one door to the interrupts, and the handlers it puts in for
// Ctrl-Break and for DOS's critical errors.
//
// DOS loads a .COM file at offset 100h of one segment and starts it with CS = DS = ES = SS.
// The compiled code is 16-bit code that uses the 386's 32-bit registers and addressing, so the
// start-up checks the processor first, with instructions an 8086 runs, and then sets the high
// halves of ESP and EBP to zero: every address stays below 64 KB.

        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        // FLAGS bits 12-15: an 8086 or 80186 keeps them set, an 80286 in real mode keeps
        // them clear; only a 386 or later lets a program change them.
        pushfw
        pushfw
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .Lold_processor
        movw    $0xF000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        testw   $0xF000, %ax
        jz      .Lold_processor
        popfw

        // DOS 3.1 or later: a critical error may then answer "fail", the path of the program
        // follows its environment, and the handle functions are there.
        movw    $0x3000, %ax
        int     $0x21
        cmpb    $3, %al
        jb      .Lold_dos
        ja      .Ldos_ok
        cmpb    $10, %ah
        jb      .Lold_dos
.Ldos_ok:

        // Memory: the program's code, data and stack end at __program_paragraphs paragraphs
        // from the start of its segment; DOS gave it everything up to the segment in PSP:0002.
        movw    %cs, %ax
        movw    0x0002, %bx
        subw    %ax, %bx
        cmpw    $__program_paragraphs, %bx
        jb      .Lno_memory

        // From here on the code is the 386's.
        movl    $__stack_top, %esp
        xorl    %ebp, %ebp
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        // Static constructors, if any were linked.
        movw    $__init_array_start, %si
.Lnext_constructor:
        cmpw    $__init_array_end, %si
        jae     .Lconstructors_done
        calll   *(%si)
        addw    $4, %si
        jmp     .Lnext_constructor
.Lconstructors_done:
        calll   DosStart
        // DosStart does not return.

.Lold_processor:
        popfw
        movw    $.Lold_processor_text, %dx
        jmp     .Lrefuse
.Lold_dos:
        movw    $.Lold_dos_text, %dx
        jmp     .Lrefuse
// Also where DosStart goes when DOS can't give the block of the far buffers.
        .globl  RefuseForMemory
RefuseForMemory:
.Lno_memory:
        movw    $.Lno_memory_text, %dx
.Lrefuse:
        movb    $0x09, %ah
        int     $0x21
        // Interrupt 20h ends a .COM program under every DOS version.
        int     $0x20

.Lold_processor_text:
        .ascii  "DISKTWIN needs an 80386 processor or later.\r\n$"
.Lold_dos_text:
        .ascii  "DISKTWIN needs DOS 3.1 or later.\r\n$"
.Lno_memory_text:
        .ascii  "Not enough memory to run DISKTWIN.\r\n$"

// void InterruptNN(CpuRegisters* regs), the argument in EAX (regparm): loads AX, BX, CX, DX,
// SI, DI, DS and ES from the record, runs INT NN and stores the registers and FLAGS as the
// handler left them back into it. Every 32-bit register, DS and ES come back as they were, the
// direction flag clear.
//
// Record offsets: ax 0, bx 2, cx 4, dx 6, si 8, di 10, ds 12, es 14, flags 16.

        .text
        .macro  INTERRUPT_ENTRY vector
        .globl  Interrupt\vector
Interrupt\vector:
        pushw   $.Lint\vector
        jmp     .Linterrupt_common
.Lint\vector:
        int     $0x\vector
        jmp     .Linterrupt_store
        .endm

        INTERRUPT_ENTRY 10
        INTERRUPT_ENTRY 11
        INTERRUPT_ENTRY 13
        INTERRUPT_ENTRY 16
        INTERRUPT_ENTRY 21
        INTERRUPT_ENTRY 2F

// void XmsDriverCall(CpuRegisters* regs): the same with a far call to the XMS driver's entry,
// kept in xmsEntry (offset, then segment) by the caller.
        .globl  XmsDriverCall
XmsDriverCall:
        pushw   $.Lxms_call
        jmp     .Linterrupt_common
.Lxms_call:
        lcallw  *%cs:xmsEntry
        jmp     .Linterrupt_store

.Linterrupt_common:
        // Stack: the INT instruction's place (2 bytes), the caller's return address (4).
        pushal
        pushw   %ds
        pushw   %es
        // 0: es, 2: ds, 4-35: the 32-bit registers, 36: the INT instruction's place.
        movw    %ax, %si
        pushw   36(%esp)
        pushw   12(%si)
        movw    14(%si), %es
        movw    0(%si), %ax
        movw    2(%si), %bx
        movw    4(%si), %cx
        movw    6(%si), %dx
        movw    10(%si), %di
        movw    8(%si), %si
        popw    %ds
        retw    // to the INT instruction

.Linterrupt_store:
        pushfw
        pushw   %ds
        pushw   %es
        pushw   %si
        pushw   %ss
        popw    %ds
        movzwl  %sp, %esp
        // 0: si, 2: es, 4: ds, 6: flags, 8: es and 10: ds of the program, 12-43: the 32-bit
        // registers (EAX, the record, at 40), 44: the INT instruction's place.
        movw    40(%esp), %si
        movw    %ax, 0(%si)
        movw    %bx, 2(%si)
        movw    %cx, 4(%si)
        movw    %dx, 6(%si)
        movw    %di, 10(%si)
        popw    8(%si)
        popw    14(%si)
        popw    12(%si)
        popw    16(%si)
        popw    %es
        popw    %ds
        popal
        addl    $2, %esp
        cld
        retl

// Interrupt 23h, Ctrl-C and Ctrl-Break: DOS goes on with what it was doing. Ctrl-C is a key for
// the program; ending it halfway through a backup would leave the destination half written.
        .globl  BreakHandler
BreakHandler:
        iret

// Interrupt 24h, a critical error: the DOS call fails (AL = 3) and returns its error, and the
// error's code (DI low byte) is kept for FileLastError. DOS shows no "Abort, Retry, Fail?".
        .globl  CriticalErrorHandler
CriticalErrorHandler:
        movw    %di, %cs:criticalErrorCode
        movb    $3, %al
        iret

        .bss
        .globl  criticalErrorCode
        .balign 2
criticalErrorCode:
        .skip   2
        .globl  xmsEntry
xmsEntry:
        .skip   4

        .section .note.GNU-stack, "", @progbits

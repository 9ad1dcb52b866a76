; TAKEMEM.COM N PROGRAM [ARGS]: runs PROGRAM with less of DOS's memory free, and notes
; the diskette transfers PROGRAM asks the BIOS for.
;
;   N    hex: the paragraphs taken from DOS (function 48h) before PROGRAM runs, in one
;        block just above TAKEMEM; 0 takes none. PROGRAM then lies N paragraphs and a
;        block header higher than with 0.
;   -M   hex, above 100h: PROGRAM is given M paragraphs, no more, no less. DOS makes
;        PROGRAM's copy of the environment before its memory, in the first free block
;        large enough: TAKEMEM leaves a free block of 100h paragraphs above itself for
;        it, then takes all of the largest free block but M paragraphs and their header,
;        which EXEC then gives PROGRAM.
; PROGRAM, its whole name (DISKTWIN.COM), runs through EXEC (function 4B00h) with what
; follows the name as its command tail. Then the paragraphs are given back and TAKEMEM
; ends with PROGRAM's exit code (function 4Dh).
;
; While PROGRAM runs, every call of interrupt 13h passes through TAKEMEM, which notes the
; reads and writes (AH 02h, 03h). After the run it adds to C:\TAKEMEM.TXT a line
;   "took TTTT at SSSS exit EE transfers CCCC"
; (TTTT paragraphs taken at segment SSSS, 0000 for none; EE: PROGRAM's exit code; CCCC:
; the transfers noted) and a line for each of the first 512 transfers:
;   "AAAA CCCC DDDD EEEE:BBBB SSSS AAAA F"
; the AX, CX, DX, ES and BX it was called with, the CS it was called from, the AX it
; returned and its carry flag (0 or 1), as hex. Nothing is shown but an error, after
; which TAKEMEM ends with 0FFh.

        cpu     8086
        org     100h

kEnvironmentHole equ    100h
kMaxNoted       equ     512
kRecordBytes    equ     16              ; AX, CX, DX, ES, BX, CS; AX, FLAGS returned

        mov     sp, stackTop            ; TAKEMEM keeps its code, its table and this
        mov     bx, stackTop + 15       ; stack
        mov     cl, 4
        shr     bx, cl
        mov     ah, 4Ah
        int     21h

        mov     si, 81h                 ; N, or - and M
        call    SkipBlanks
        cmp     al, '-'
        jne     .count
        mov     byte [leaving], 1
        lodsb
.count: call    ParseHex
        jc      Usage
        cmp     al, ' '
        je      .counted
        cmp     al, 9
        jne     Usage
.counted:
        mov     [amount], bx
        call    SkipBlanks              ; PROGRAM, up to a blank or the end
        mov     di, programName
.name:  cmp     al, ' '
        je      .named
        cmp     al, 9
        je      .named
        cmp     al, 13
        je      .named
        stosb
        lodsb
        jmp     .name
.named: cmp     di, programName
        je      Usage
        mov     byte [di], 0
        dec     si                      ; ARGS: the rest, from the blank after
        mov     di, childTail + 1       ; the name, up to the carriage return
.tail:  lodsb
        stosb
        cmp     al, 13
        jne     .tail
        mov     ax, di
        sub     ax, childTail + 2
        mov     [childTail], al

        cmp     byte [leaving], 0
        jne     .leave
        mov     bx, [amount]
        or      bx, bx
        jz      .taken
        call    Take
        jmp     .taken
.leave: mov     bx, kEnvironmentHole
        call    Take
        push    ax
        mov     ah, 48h                 ; the largest free block: BX paragraphs
        mov     bx, 0FFFFh
        int     21h
        sub     bx, [amount]            ; all of it but M paragraphs and their
        jbe     NoMemory                ; header
        dec     bx
        jz      NoMemory
        mov     [amount], bx
        call    Take
        pop     es                      ; the hole is free again
        mov     ah, 49h
        int     21h
        push    cs
        pop     es
.taken:
        mov     ax, 3513h               ; interrupt 13h through Int13
        int     21h
        mov     [oldInt13], bx
        mov     [oldInt13 + 2], es
        mov     ax, 2513h
        mov     dx, Int13
        int     21h

        mov     [execBlock + 4], cs
        mov     [execBlock + 8], cs
        mov     [execBlock + 12], cs
        mov     [savedSp], sp
        mov     ax, 4B00h
        mov     dx, programName
        push    cs
        pop     es
        mov     bx, execBlock
        int     21h
        cli                             ; DOS 2 came back with any stack
        mov     bx, cs
        mov     ss, bx
        mov     sp, [cs:savedSp]
        sti
        mov     ds, bx
        mov     es, bx
        pushf
        push    ax
        push    ds
        mov     ax, 2513h               ; interrupt 13h as it was
        lds     dx, [oldInt13]
        int     21h
        pop     ds
        mov     ax, [takenSegment]      ; the paragraphs given back
        or      ax, ax
        jz      .given
        mov     es, ax
        mov     ah, 49h
        int     21h
        push    cs
        pop     es
.given:
        pop     ax
        popf
        jnc     .ran
        mov     dx, notRunText
        jmp     Fail
.ran:   mov     ah, 4Dh
        int     21h
        mov     [exitCode], al

        mov     di, line                ; the run's line
        mov     si, tookText
        call    Copy
        mov     ax, [amount]
        cmp     word [takenSegment], 0
        jne     .took
        xor     ax, ax
.took:  call    PutHex
        mov     si, atText
        call    Copy
        mov     ax, [takenSegment]
        call    PutHex
        mov     si, exitText
        call    Copy
        mov     al, [exitCode]
        call    PutByte
        mov     si, transfersText
        call    Copy
        mov     ax, [transfers]
        call    PutHex
        call    EndLine
        mov     bp, table               ; a line a transfer noted
.record:
        cmp     bp, [nextRecord]
        jae     .logged
        mov     di, line
        mov     si, separators          ; the seven words, each with what
.word:  mov     ax, [bp]                ; follows it
        add     bp, 2
        call    PutHex
        movsb
        cmp     si, separators + 7
        jb      .word
        mov     al, [bp]                ; the carry flag
        and     al, 1
        add     al, '0'
        stosb
        add     bp, 2
        call    EndLine
        jmp     .record
.logged:
        mov     ah, 4Ch
        mov     al, [exitCode]
        int     21h

; Interrupt 13h while PROGRAM runs: a read or a write is noted, with what the BIOS answered;
; the caller gets the BIOS's carry flag, its other flags as they were.
Int13:  cmp     ah, 02h
        je      .note
        cmp     ah, 03h
        je      .note
        jmp     far [cs:oldInt13]
.note:  sti
        push    bp
        mov     bp, sp                  ; [BP + 2] the caller's IP, CS, FLAGS
        push    di
        inc     word [cs:transfers]
        mov     di, [cs:nextRecord]
        cmp     di, tableEnd
        jae     .call                   ; no room left: counted only
        mov     [cs:di], ax
        mov     [cs:di + 2], cx
        mov     [cs:di + 4], dx
        mov     [cs:di + 6], es
        mov     [cs:di + 8], bx
        push    word [bp + 4]
        pop     word [cs:di + 10]
        add     word [cs:nextRecord], kRecordBytes
.call:  push    di
        pushf
        call    far [cs:oldInt13]
        pop     di
        pushf
        cmp     di, tableEnd
        jae     .answered
        mov     [cs:di + 12], ax
        pop     word [cs:di + 14]
        push    word [cs:di + 14]
.answered:
        popf
        pop     di
        jc      .carry
        and     byte [bp + 6], 0FEh
        pop     bp
        iret
.carry: or      byte [bp + 6], 01h
        pop     bp
        iret

; Takes BX paragraphs from DOS: AX and takenSegment the block's segment. Ends TAKEMEM when
; DOS hasn't that many free.
Take:   mov     ah, 48h
        int     21h
        jc      NoMemory
        mov     [takenSegment], ax
        ret

; The blanks and tabs from SI on passed over: AL the first other character, SI after it.
SkipBlanks:
        lodsb
        cmp     al, ' '
        je      SkipBlanks
        cmp     al, 9
        je      SkipBlanks
        ret

; The hex number from AL and SI on: BX its value, AL the character after it, SI after that;
; carry set when there is no digit.
ParseHex:
        xor     bx, bx
        mov     ah, 1                   ; no digit yet
.next:  mov     dl, al
        sub     dl, '0'
        cmp     dl, 9
        jbe     .digit
        mov     dl, al
        or      dl, 20h                 ; a to f in either case
        sub     dl, 'a' - 10
        cmp     dl, 10
        jb      .done
        cmp     dl, 15
        ja      .done
.digit: mov     cl, 4
        shl     bx, cl
        or      bl, dl
        xor     ah, ah
        lodsb
        jmp     .next
.done:  shr     ah, 1                   ; carry: no digit
        ret

; AL as two hex digits, to DI.
PutByte:
        mov     ah, al
        xor     al, al
        call    PutHex
        sub     di, 2
        ret

; CR LF after the line at `line`, which goes to C:\TAKEMEM.TXT.
EndLine:
        mov     ax, 0A0Dh
        stosw
        mov     dx, logName
        mov     si, line
        jmp     Append

Usage:  mov     dx, usageText
        jmp     Fail
NoMemory:
        mov     dx, noMemoryText
Fail:   push    cs
        pop     ds
        mov     ah, 09h
        int     21h
        mov     ax, 4CFFh
        int     21h

%include "text.inc"

usageText       db      "TAKEMEM: usage: TAKEMEM N|-M PROGRAM [ARGS]", 13, 10, "$"
noMemoryText    db      "TAKEMEM: DOS hasn't that much memory free", 13, 10, "$"
notRunText      db      "TAKEMEM: PROGRAM can't be run", 13, 10, "$"
logName         db      "C:\TAKEMEM.TXT", 0
tookText        db      "took ", 0
atText          db      " at ", 0
exitText        db      " exit ", 0
transfersText   db      " transfers ", 0
separators      db      "   :   "       ; after AX CX DX ES BX CS AX
leaving         db      0
exitCode        db      0
amount          dw      0
takenSegment    dw      0
transfers       dw      0
nextRecord      dw      table
oldInt13        dd      0
savedSp         dw      0
execBlock       dw      0               ; a copy of TAKEMEM's environment
                dw      childTail, 0    ; the command tail, its segment set at run time
                dw      5Ch, 0          ; the two FCBs of TAKEMEM's PSP
                dw      6Ch, 0

        section .bss
childTail       resb    128
programName     resb    128
line            resb    80
table           resb    kMaxNoted * kRecordBytes
tableEnd:
                resb    512
stackTop:

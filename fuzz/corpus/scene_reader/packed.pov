

















box a b c d 20.0,20.0,40.0 >



sphere { < 0.01, 5.11, 8.46 > 0.35 texture { pigment {color Red} } } sphere { < 0.93, 5.61, 36.47 > 0.35 texture { pigment {color Orange} } }
sphere
{
<
4.96,
21.10,
32.11
>
0.35
texture
{
pigment
{color
Yellow}
}
}
sphere { < 19.80, 11.17, 8.77 > 0.35 texture { pigment {color Green} } }